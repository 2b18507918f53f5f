// The transcoder as a command-line program.
#include "M2V/transcoder.h"

int main(int argc, char** argv) { return TranscodeMain(argc, argv); }
