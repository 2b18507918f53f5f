// The drawing layer in one include.
#pragma once

#include "platform/gdi/blit.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/rect.h"
#include "platform/gdi/region.h"
#include "platform/gdi/resources.h"
#include "platform/gdi/sys_colors.h"
#include "platform/gdi/text.h"
