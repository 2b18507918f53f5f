// mux: the multiplexer's command line, exiting with the run's status.
#include "mux/multiplexer.h"

int main(int argc, char** argv) { return MultiplexMain(argc, argv, nullptr); }
