// Compiled into every test and benchmark program: before main, so before any web engine starts.
#include "support/web_engine_env.h"

namespace {

const bool webEngineAllowed = [] {
    allowWebEngineForTests();
    return true;
}();

} // namespace
