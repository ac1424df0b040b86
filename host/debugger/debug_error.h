// What every part of the debugger and its front ends throws when a request
// cannot be done: one sentence saying why, with nothing changed. A front
// end answers any of them the same way, with the sentence.
#pragma once

#include <stdexcept>

namespace vardek {

class DebugError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vardek
