// Compiled into every test program: a test that reaches the bundled service's socket by
// accident finds nothing there and starts no service that would outlive it. Tests of the
// launch name the program themselves.
#include "dataservice/BundledService.h"

namespace {

const bool kNoServiceLaunch = [] {
    CurrentBundledServiceLaunch().program.clear();
    return true;
}();

} // namespace
