#pragma once
// Reading a viewer page: the text of every frame (form values included, since some
// providers put every value into form fields) and the wait for invoice content.
#include <chrono>
#include <string>
#include <string_view>

#include "cdp/page.hpp"

namespace kivotos::render {

// Text of all frames, main frame first, joined by single spaces; a frame that
// cannot be read is left out.
std::string page_text(cdp::Page& page);

// Whether the text proves invoice content: the MARK label, the ΑΦΜ or the MARK.
bool shows_invoice_content(std::string_view text, std::string_view afm, std::string_view mark);

enum class ContentWait { ok, challenge, timeout };

struct ContentWaitTimings {
    std::chrono::milliseconds limit;
    std::chrono::milliseconds challenge_grace{15000};
    std::chrono::milliseconds poll_interval{2000};
};

// Looks at the page until it shows invoice content (ok), a challenge frame outlives
// the grace (challenge), or the limit passes (timeout). Content is tested first, so
// content at the last look still counts. An empty `challenge_host` never matches.
ContentWait content_wait(cdp::Page& page, std::string_view afm, std::string_view mark,
                         std::string_view challenge_host, const ContentWaitTimings& timings);

}  // namespace kivotos::render
