#include "render/page_text.hpp"

#include "cdp/error.hpp"
#include "common/document_text.hpp"
#include "render/viewer_capture.hpp"

namespace kivotos::render {

namespace {
constexpr const char* FRAME_TEXT_SCRIPT =
    "(() => { const b = document.body; const t = b ? (b.innerText || '') : '';"
    " const v = Array.from(document.querySelectorAll('input, textarea')).map(e => e.value || '').join(' ');"
    " return t + ' ' + v; })()";

}  // namespace

std::string page_text(cdp::Page& page) {
    std::string all;
    bool first = true;
    for (const auto& frame : page.frames()) {
        std::string text;
        try {
            text = page.evaluate(frame, FRAME_TEXT_SCRIPT);
        } catch (const cdp::Error&) {
            continue;
        }
        if (!first) all += ' ';
        all += text;
        first = false;
    }
    return all;
}

bool shows_invoice_content(std::string_view text, std::string_view afm, std::string_view mark) {
    return text.find(MARK_LABEL) != std::string_view::npos || names_mark_or_afm(text, afm, mark);
}

ContentWait content_wait(cdp::Page& page, std::string_view afm, std::string_view mark,
                         std::string_view challenge_host, const ContentWaitTimings& timings) {
    using clock = std::chrono::system_clock;
    const auto start = clock::now();
    const auto deadline = start + timings.limit;
    const auto grace_end = start + timings.challenge_grace;
    for (;;) {
        if (shows_invoice_content(page_text(page), afm, mark)) return ContentWait::ok;
        if (!challenge_host.empty() && clock::now() >= grace_end) {
            for (const auto& frame : page.frames())
                if (frame.url.find(challenge_host) != std::string::npos) return ContentWait::challenge;
        }
        if (clock::now() >= deadline) return ContentWait::timeout;
        page.wait(timings.poll_interval);
    }
}

}  // namespace kivotos::render
