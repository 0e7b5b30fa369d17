#include "pdf/save.hpp"

#include <string>

#include "cdp/page.hpp"
#include "common/output.hpp"
#include "net/guarded_fetch.hpp"
#include "platform/platform.hpp"
#include "render/render_stack.hpp"

namespace kivotos::pdf {
namespace {
int helper();
}  // namespace
}  // namespace kivotos::pdf
