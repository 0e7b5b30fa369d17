#pragma once
// One document's save against kivotos-sim: the simulator with the test's routes, a
// fetch session pointed at it, a month folder, a renderer that records what it was
// handed, and the log.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/fetch_test_support.hpp"
#include "pdf/save_pdf.hpp"
#include "platform/base64.hpp"
#include "support/make_pdf.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::test {

inline const std::string CLIENT_AFM = "094019245";
inline const std::string DOC_MARK = "400001234567890";

inline std::string base64(std::string_view bytes) {
    return platform::base64_encode(bytes);
}

// An invoice PDF naming the client (or whatever `text` says).
inline std::string invoice_pdf(const std::string& text = "ΤΙΜΟΛΟΓΙΟ ΑΓΟΡΑΣ - ΑΦΜ ΛΗΠΤΗ 094 019 245") {
    return make_text_pdf(text);
}
inline std::string foreign_pdf() {
    return make_text_pdf("ΤΙΜΟΛΟΓΙΟ ΑΓΟΡΑΣ - ΑΦΜ ΛΗΠΤΗ 800 111 222");
}

// A route answering with the given PDF bytes.
// A provider document of the simulator at http://HOST:{port}PATH that serves its
// structured forms as `einvoice` says (true: all three, well formed).
inline nlohmann::json einvoice_document(const std::string& host, const std::string& path,
                                        const nlohmann::json& einvoice = true) {
    return {{"mark", DOC_MARK},
            {"issue_date", "2026-03-14"},
            {"issuer_afm", "094000017"},
            {"issuer_name", "ΠΡΟΜΗΘΕΥΤΗΣ Α.Ε."},
            {"counterpart_afm", CLIENT_AFM},
            {"series", "Α"},
            {"aa", "17"},
            {"net", "100.00"},
            {"vat", "24.00"},
            {"url", "http://" + host + ":{port}" + path},
            {"einvoice", einvoice}};
}

inline nlohmann::json pdf_route(const std::string& host, const std::string& path, const std::string& pdf,
                                const std::string& content_type = "application/pdf") {
    return {{"host", host},
            {"path", path},
            {"body_base64", base64(pdf)},
            {"headers", {{"Content-Type", content_type}}}};
}

inline nlohmann::json status_route(const std::string& host, const std::string& path, int status) {
    return {{"host", host}, {"path", path}, {"status", status}, {"body", "no"}};
}

inline nlohmann::json html_route(const std::string& host, const std::string& path, const std::string& html) {
    return {{"host", host},
            {"path", path},
            {"body", html},
            {"headers", {{"Content-Type", "text/html; charset=utf-8"}}}};
}

class SavePdfTest : public ::testing::Test {
protected:
    void start(const nlohmann::json& routes) {
        sim_ = Sim::start({{"routes", routes}});
        ASSERT_TRUE(sim_);
    }
    std::string url(const std::string& host, const std::string& path) const {
        return sim_->origin(host) + path;
    }

    net::FetchSession& session() {
        if (!session_) session_ = std::make_unique<net::FetchSession>(hooks, sim_hosts());
        return *session_;
    }

    bool save(const std::string& link, const std::string& mark = DOC_MARK,
              const std::string& afm = CLIENT_AFM) {
        return pdf::save_pdf_from_url(
            session(), link, mark, month, credentials, afm,
            [this](std::string_view u, const std::filesystem::path& target, std::string_view m,
                   std::string_view a) {
                rendered.push_back({std::string(u), target, std::string(m), std::string(a)});
                return render_result;
            });
    }

    std::filesystem::path target(const std::string& mark = DOC_MARK) const { return month / (mark + ".pdf"); }
    bool saved() const { return std::filesystem::exists(target()); }

    // "host path" (and "?query" when there is one) of every request, in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const auto& r : sim_->requests())
            out.push_back(r.host + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
        return out;
    }
    std::vector<SimRequest> raw_requests() const { return sim_->requests(); }

    struct Render {
        std::string url;
        std::filesystem::path target;
        std::string mark, afm;
    };

    net::FetchHooks hooks;
    net::Credentials credentials{{"aade-user-id", "user1"}, {"Ocp-Apim-Subscription-Key", "key1"}};
    // Deep inside a folder of the test's own, so that a name climbing two folders up
    // still lands where the test looks.
    TempDir home{"save-pdf"};
    std::filesystem::path month = created(home / "base" / "Πελάτης" / "2026-01");
    std::vector<Render> rendered;
    bool render_result = false;
    LogCatcher log;

private:
    static std::filesystem::path created(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::unique_ptr<Sim> sim_;
    std::unique_ptr<net::FetchSession> session_;
};

}  // namespace kivotos::test
