// A dialog holding each kind of control as the main window and the About box
// set them up: picture buttons over the parent's background, links and a
// label. The grab test looks at it offscreen, the X check in a real window.
#pragma once

#include "controls/color_label.h"
#include "controls/owner_draw_button.h"
#include "controls/url_link.h"
#include "platform/ui/dialog.h"

enum : int {
  kAboutButton = 500,  // three state bitmaps with a transparent colour
  kAddButton,          // an icon with its grey copy at rest
  kStartButton,        // a caption on the parent's background
  kBurnButton,         // a disabled caption
  kHomeLink,
  kMailLink,  // visited
  kTitleLabel,
};

class ShowcaseDialog : public Dialog {
 public:
  ShowcaseDialog();
  COwnerDrawButton about, add, start, burn;
  CUrlLink home, mail;
  CColorLabel title;

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(DataExchange* dx) override;
};
