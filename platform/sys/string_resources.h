// The program's string table, looked up by resource id:
//   std::string about = LoadStringResource(IDS_ABOUTBOX);   // "&Vantor Plyvex..."
// An id the table does not hold gives the empty text.
#pragma once

#include <string>

constexpr unsigned IDS_ABOUTBOX = 101;            // the system menu's About entry
constexpr unsigned IDP_SOCKETS_INIT_FAILED = 103;  // start-up failure message

std::string LoadStringResource(unsigned id);
