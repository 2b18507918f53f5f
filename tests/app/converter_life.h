// Makes a converter, runs the action while it exists, and destroys it.
#pragma once

#include <functional>

namespace apptest {

void WhileAConverterExists(const std::function<void()>& action);

}  // namespace apptest
