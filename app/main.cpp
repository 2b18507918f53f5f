// vantor-plyvex: the program.
#include "app/main_app.h"
#include "platform/sys/desktop_bus.h"
#include "platform/ui/window_layer.h"

// The window layer and bus hooks are set up before InitInstance runs.
int main(int argc, char** argv) {
  WindowLayer layer(argc, argv);
  InstallDesktopBusHooks();
  theApp.InitInstance();
  return 0;
}
