// render_viewer_pages: one browser launch serving 20 simple viewer pages (content
// present at load), as a run does; afterwards no browser process and no profile
// folder of ours may be left.
// render_structured_pdfs: the same launch and 20 PDFs made from a structured document
// (our page of a 50-line UBL invoice), to set beside a viewer page's print.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "cdp/browser_discovery.hpp"
#include "common/output.hpp"
#include "einvoice/invoice_html.hpp"
#include "einvoice/structured_document.hpp"
#include "einvoice_forms.hpp"
#include "platform/platform.hpp"
#include "render/browser_profiles.hpp"
#include "render/render_stack.hpp"

namespace {

constexpr int PAGES = 20;

std::size_t browser_children() {
    std::size_t n = 0;
    for (const char* name : {"chromium", "chrome", "msedge", "msedge.exe"})
        n += kivotos::platform::child_processes_named(kivotos::platform::current_pid(), name).size();
    return n;
}

std::size_t profile_folders(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(kivotos::render::BROWSER_PROFILE_PREFIX, 0) == 0) ++n;
    return n;
}

// One browser launch serving PAGES + 1 renders (`render(stack, i)` does the i-th), timed
// as a run meets them; afterwards no browser process and no profile folder of ours may be
// left. `unit` names the counters (first_{unit}_with_launch_s, per_{unit}_s).
void one_launch(benchmark::State& state, const std::filesystem::path& work, const std::string& unit,
                const std::function<bool(kivotos::render::RenderStack&, int)>& render) {
    for (auto _ : state) {
        kivotos::render::RenderOptions options;  // the product's timings
        options.temp_dir = work;
        kivotos::render::RenderStack stack(options);
        using clock = std::chrono::steady_clock;
        auto start = clock::now();
        int saved = render(stack, 0) ? 1 : 0;
        auto launched = clock::now();
        for (int i = 1; i <= PAGES; ++i) saved += render(stack, i) ? 1 : 0;
        auto rendered = clock::now();
        stack.close_browser();
        auto closed = clock::now();
        auto secs = [](auto d) { return std::chrono::duration<double>(d).count(); };
        state.counters["first_" + unit + "_with_launch_s"] = secs(launched - start);
        state.counters["per_" + unit + "_s"] = secs(rendered - launched) / PAGES;
        state.counters["close_s"] = secs(closed - rendered);
        state.counters["saved"] = saved;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        state.counters["browsers_left"] = static_cast<double>(browser_children());
        state.counters["profiles_left"] = static_cast<double>(profile_folders(work));
        if (saved != PAGES + 1) state.SkipWithError("not every page was saved");
    }
}

void render_viewer_pages(benchmark::State& state) {
    if (!kivotos::cdp::find_browser()) {
        state.SkipWithError("no Chromium or Edge installed");
        return;
    }
    httplib::Server server;
    server.Get(R"(/invoice/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<html><body><h1>ΤΙΜΟΛΟΓΙΟ</h1><p>ΑΦΜ 099887766</p><p>M.AR.K 4000000000" +
                            std::string(req.matches[1]) +
                            "</p><table><tr><td>Σύνολο</td><td>124,00</td></tr>"
                            "</table></body></html>",
                        "text/html; charset=utf-8");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    std::random_device rd;
    auto work = kivotos::platform::temp_dir() / ("kivotos-bench-render-" + std::to_string(rd()));
    std::filesystem::create_directories(work / "out");
    kivotos::ScopedLineSink quiet([](std::string_view) {});
    const std::string base = "http://viewer.localhost:" + std::to_string(port) + "/invoice/";

    one_launch(state, work, "page", [&](kivotos::render::RenderStack& stack, int i) {
        const std::string n = std::to_string(i);
        return stack.render_page_to_pdf(base + n, work / "out" / (n + ".pdf"), n, "099887766");
    });
    server.stop();
    serving.join();
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}

nlohmann::json structured_document() {
    nlohmann::json lines = nlohmann::json::array();
    for (int i = 1; i <= 50; ++i)
        lines.push_back(
            {{"description", "Είδος αρ. " + std::to_string(i)}, {"net", "10.00"}, {"vat_rate", 24}});
    return {{"mark", "400000000000001"},      {"issue_date", "2026-03-14"},
            {"issuer_afm", "094000017"},      {"issuer_name", "ΠΡΟΜΗΘΕΥΤΗΣ Α.Ε."},
            {"counterpart_afm", "099887766"}, {"aa", "7"},
            {"einvoice", {{"lines", lines}}}};
}

void render_structured_pdfs(benchmark::State& state) {
    if (!kivotos::cdp::find_browser()) {
        state.SkipWithError("no Chromium or Edge installed");
        return;
    }
    const auto read =
        kivotos::einvoice::read_structured_document(kivotos::sim::ubl_form(structured_document()));
    const std::string html = kivotos::einvoice::invoice_html(*read.document);
    std::random_device rd;
    auto work = kivotos::platform::temp_dir() / ("kivotos-bench-structured-" + std::to_string(rd()));
    std::filesystem::create_directories(work);
    kivotos::ScopedLineSink quiet([](std::string_view) {});
    one_launch(state, work, "pdf", [&](kivotos::render::RenderStack& stack, int i) {
        return stack.print_html_to_pdf(html, std::to_string(i)).has_value();
    });
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}

}  // namespace

BENCHMARK(render_structured_pdfs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(render_viewer_pages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
