// The application's dialog templates, each written once as data.
#pragma once

#include "platform/ui/dialog_template.h"

const DialogTemplate& MainDialogTemplate();      // 102, the main window
const DialogTemplate& AboutDialogTemplate();     // 100
const DialogTemplate& DecoderInfoTemplate();     // 164
const DialogTemplate& LoadingDialogTemplate();   // 156
