// The 8-byte navigation commands a title gets at its end.
#pragma once

#include "authoring/model.h"

enum TitlePostAction {
  PostJumpToTitle = 0,       // jump to a title of the same title set
  PostCallManagerChain = 1,  // call program chain 0 of the video manager's menus
  PostCallRootMenu = 2,      // call the title set's root menu
  PostNone = 3,
};

Command MakeJumpTitleCommand(int title);
// kind 3: call video-manager chain; kind 2: call the title set's root menu.
Command MakeCallCommand(int kind, int chain, int resumeCell);
Command MakeNopCommand();
// The post command of an action; unknown actions give eight zero bytes.
Command MakePostCommand(int action, int targetTitle);
