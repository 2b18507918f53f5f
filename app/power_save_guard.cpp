/*
 * Passes the member guard a fixed text saying the program is open.
 */
#include "app/power_save_guard.h"

CPowerSaveGuard::CPowerSaveGuard() : guard_("Vantor Plyvex is open") {}
