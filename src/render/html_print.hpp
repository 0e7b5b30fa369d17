#pragma once
// Printing a page of our own making (the invoice page made from a structured
// document) with the browser that prints viewer pages. The page is cut off before its
// markup goes in: no script runs and no request leaves, whatever the markup says.
#include <chrono>
#include <string>
#include <string_view>

#include "render/render_stack.hpp"
#include "render/viewer_capture.hpp"

namespace kivotos::render {

// On the render thread: `html` printed on A4 into `pdf_bytes` in a fresh page of its
// own. Saved when printed; failed (logged) when the browser cannot be had or the print
// fails; crashed when the browser died. Never throws.
render::RenderResult print_html_page(const render::BrowserAccess& browser, std::string_view html,
                                     std::string& pdf_bytes, std::chrono::milliseconds limit,
                                     std::string_view mark);

}  // namespace kivotos::render
