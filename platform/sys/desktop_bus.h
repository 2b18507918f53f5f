// The shutdown request and the power guard over D-Bus, for the program (the
// back end and the tests leave them out, so that nothing else needs Qt):
//   InstallDesktopBusHooks();   // once, after the QApplication exists
// Shutdown asks logind's PowerOff on the system bus. The power guard takes
// the freedesktop screen-saver inhibit on the session bus and a logind
// "idle:sleep" block inhibitor on the system bus; what is not there is left
// out, and when neither is there the guard logs one line and stays inactive.
#pragma once

void InstallDesktopBusHooks();
