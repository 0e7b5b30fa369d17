// The structured e-invoice beside the PDF, against kivotos-sim: filed and checked in the
// daily pass, left for later and asked again by the pending retry, made into the PDF
// only when the provider gives none, never sent credentials, off with --no-structured.
#include <algorithm>
#include <fstream>

#include "download_invoices/pending_retry.hpp"
#include "e2e/sync_sim_fixture.hpp"
#include "einvoice/structured_document.hpp"
#include "einvoice_forms.hpp"
#include "invoice_index/structured_index.hpp"
#include "render/render_stack.hpp"
#include "render/render_test_support.hpp"

namespace kivotos::test {
namespace {

constexpr const char* PROVIDER = "prov.localhost";

// A document whose download link is a provider's that serves its structured forms.
json einvoice_doc(int i, const std::string& date, json einvoice = true) {
    json d = good_doc(i, date);
    d["url"] = std::string("http://") + PROVIDER + ":{port}/d/" + mark_n(i);
    d["einvoice"] = std::move(einvoice);
    return d;
}

class StructuredSync : public SyncSim {
protected:
    fs::path month() const { return client_dir() / days_ago(10).substr(0, 7); }
    fs::path xml_of(int i) const { return month() / (mark_n(i) + ".xml"); }
    fs::path pdf_of_doc(int i) const { return month() / (mark_n(i) + ".pdf"); }
    index::StructuredIndex sidecar() const { return index::load_structured_index(client_dir()); }
    // The provider's requests for one document's forms ("/EN16931", "/myDATA").
    int form_requests(int i, const std::string& form) const {
        int n = 0;
        for (const auto& r : sim->requests_to(PROVIDER))
            if (r.path == "/d/" + mark_n(i) + "/" + form) ++n;
        return n;
    }
    void expect_no_credentials_to_provider() const {
        const auto requests = sim->requests_to(PROVIDER);
        EXPECT_FALSE(requests.empty());
        for (const auto& r : requests) {
            EXPECT_FALSE(r.has_header("aade-user-id")) << r.path;
            EXPECT_FALSE(r.has_header("ocp-apim-subscription-key")) << r.path;
        }
    }
};

TEST_F(StructuredSync, EachFormIsCheckedBeforeItIsFiledBesideThePdf) {
    struct Case {
        const char* broken;         // how the provider's EN16931 form is broken; "" : not
        einvoice::Verdict verdict;  // what the check says of it
    };
    const std::vector<Case> cases = {
        {"", einvoice::Verdict::accepted},
        {"not_xml", einvoice::Verdict::not_xml},
        {"wrong_root", einvoice::Verdict::wrong_root},
        {"other_client", einvoice::Verdict::not_the_clients},
        {"other_document", einvoice::Verdict::another_document},
    };
    json docs = json::array();
    for (std::size_t c = 0; c < cases.size(); ++c) {
        json form = {{"forms", {"pdf", "EN16931"}}};
        if (*cases[c].broken) form["broken"] = cases[c].broken;
        docs.push_back(einvoice_doc(static_cast<int>(c) + 1, days_ago(10), form));
    }
    start(docs);
    EXPECT_FALSE(pass());

    for (std::size_t c = 0; c < cases.size(); ++c) {
        const int i = static_cast<int>(c) + 1;
        SCOPED_TRACE(std::string("broken: ") + cases[c].broken);
        // The PDF is filed whatever its structured form is.
        EXPECT_TRUE(fs::exists(pdf_of_doc(i)));
        EXPECT_EQ(form_requests(i, "EN16931"), 1);
        // The next form is asked only after a refusal (this provider does not offer it).
        EXPECT_EQ(form_requests(i, "myDATA"), cases[c].verdict == einvoice::Verdict::accepted ? 0 : 1);
        if (cases[c].verdict == einvoice::Verdict::accepted) {
            ASSERT_TRUE(fs::exists(xml_of(i)));
            std::ifstream in(xml_of(i), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(einvoice::check_structured_document(bytes, CLIENT_AFM, mark_n(i)).verdict,
                      einvoice::Verdict::accepted);
            EXPECT_TRUE((out.count_containing("Mark " + mark_n(i) +
                                              ": δομημένο παραστατικό (EN16931) αποθηκεύτηκε ως " +
                                              mark_n(i) + ".xml.") > 0));
        } else {
            EXPECT_FALSE(fs::exists(xml_of(i)));
            EXPECT_TRUE((out.count_containing("Mark " + mark_n(i) +
                                              ": το δομημένο παραστατικό (EN16931) ΔΕΝ κρατήθηκε: " +
                                              std::string(einvoice::verdict_text(cases[c].verdict))) > 0));
            // A refusal is final: nothing is kept for a later run.
            EXPECT_TRUE((out.count_containing("Mark " + mark_n(i) +
                                              ": ο πάροχος δεν δίνει δομημένο παραστατικό") > 0));
        }
    }
    // No work file is left, nothing is pending, and only the accepted one is in the sidecar.
    for (const auto& entry : fs::directory_iterator(month()))
        EXPECT_EQ(entry.path().extension() == ".part", false) << entry.path();
    EXPECT_EQ(state[key("pending")], json::object());
    EXPECT_FALSE(state.contains(key("xml_pending")));
    const auto rows = sidecar();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at(mark_n(1)).form, "EN16931");
    EXPECT_EQ(rows.at(mark_n(1)).pdf, index::PDF_FROM_PROVIDER);
    expect_no_credentials_to_provider();
    // The pass's own lines are as they were.
    EXPECT_TRUE((out.count_containing(msg("RequestDocs: scanned 5 document(s) across 1 page(s)")) > 0));
    EXPECT_TRUE((out.count_containing("Saved 5 PDF(s), 0 failed") > 0));
}

TEST_F(StructuredSync, AFormForLaterWaitsInItsOwnMapAndIsAskedAgainByTheNextRetry) {
    json later = einvoice_doc(1, days_ago(10), {{"forms", {"pdf", "EN16931"}}});
    const fs::path body = dir.path / "form.xml";
    {
        json resolved = later;
        later.erase("issuer_name");  // myDATA's answer lacks it; the form has it
        resolved["issue_date"] = days_ago(10);
        std::ofstream(body, std::ios::binary) << sim::ubl_form(resolved);
    }
    json routes = pdf_routes();
    routes.push_back({{"host", PROVIDER},
                      {"path", "/d/" + mark_n(1) + "/EN16931"},
                      {"sequence", json::array({{{"status", 503}},
                                                {{"status", 200},
                                                 {"headers", {{"Content-Type", "application/xml"}}},
                                                 {"body_file", body.string()}}})}});
    start(json::array({later, einvoice_doc(2, days_ago(10))}), 100, json::object(), routes);
    EXPECT_FALSE(pass());

    // The PDF is filed and not pending; its structured form waits apart.
    EXPECT_TRUE(fs::exists(pdf_of_doc(1)));
    EXPECT_FALSE(fs::exists(xml_of(1)));
    EXPECT_EQ(state[key("pending")], json::object());
    ASSERT_TRUE(state.contains(key("xml_pending")));
    EXPECT_EQ(state[key("xml_pending")].size(), 1u);
    EXPECT_EQ(state[key("xml_pending")][mark_n(1)]["date"], days_ago(10));
    EXPECT_TRUE(
        (out.count_containing("Mark " + mark_n(1) + ": το δομημένο παραστατικό δεν δόθηκε τώρα") > 0));
    EXPECT_TRUE(fs::exists(xml_of(2)));

    // A retry of selected pending PDFs leaves it alone. (The simulator's log counts the
    // answers of the sequence: it is not cleared here.)
    download::retry_pending(*session, dir.path, client(), state, "", {mark_n(9)});
    EXPECT_EQ(form_requests(1, "EN16931"), 1);

    // The next run's retry asks for it once, files it and forgets it; nothing else is asked.
    download::retry_pending(*session, dir.path, client(), state, "");
    EXPECT_TRUE(fs::exists(xml_of(1)));
    EXPECT_EQ(form_requests(1, "EN16931"), 2);
    EXPECT_EQ(form_requests(2, "EN16931"), 1);
    EXPECT_FALSE(state.contains(key("xml_pending")));
    EXPECT_TRUE(
        (out.count_containing(msg("Ξαναζητούνται 1 δομημένα παραστατικά που δεν είχαν έρθει...")) > 0));
    EXPECT_TRUE((out.count_containing(
                     msg("Δομημένα παραστατικά: 1 αποθηκεύτηκαν, 0 μένουν για το επόμενο τρέξιμο.")) > 0));
    EXPECT_EQ(sidecar().count(mark_n(1)), 1u);
    // The index row the pass wrote without it gets the issuer's name now.
    const auto rows = index::load(client_dir());
    const auto row =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.mark == mark_n(1); });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->name, "ΠΡΟΜΗΘΕΥΤΗΣ 1 Α.Ε.");
    EXPECT_EQ(row->date, days_ago(10));
    EXPECT_EQ(row->afm, "800000001");
    // No PDF retry was started for it: a filed PDF never reads as pending.
    EXPECT_TRUE(out.events_named("client_start").size() == 1u);  // the pass's own
    expect_no_credentials_to_provider();

    // An entry whose form is filed by then goes without a request.
    state[key("xml_pending")] = {
        {mark_n(2), {{"url", "http://prov.localhost/none"}, {"date", days_ago(10)}}}};
    sim->clear_requests();
    download::retry_pending(*session, dir.path, client(), state, "");
    EXPECT_FALSE(state.contains(key("xml_pending")));
    EXPECT_TRUE(sim->requests_to(PROVIDER).empty());
}

TEST_F(StructuredSync, ThePdfIsMadeFromTheFormOnlyWhenEveryPdfAttemptFailed) {
    SKIP_WITHOUT_BROWSER();
    json no_pdf = einvoice_doc(
        1, days_ago(10), {{"forms", {"EN16931"}}, {"lines", {{{"description", "Χαρτί φωτοτυπικού Α4"}}}}});
    start(json::array({no_pdf, einvoice_doc(2, days_ago(10))}));
    EXPECT_FALSE(pass());
    render::close_browser();

    // Both PDFs are filed and neither is pending.
    EXPECT_TRUE(fs::exists(pdf_of_doc(1)));
    EXPECT_TRUE(fs::exists(pdf_of_doc(2)));
    EXPECT_TRUE(fs::exists(xml_of(1)));
    EXPECT_EQ(state[key("pending")], json::object());
    EXPECT_TRUE((out.count_containing("Mark " + mark_n(1) +
                                      ": PDF φτιαγμένο από τα δομημένα στοιχεία (EN16931)") > 0));
    EXPECT_FALSE((out.count_containing("Mark " + mark_n(2) + ": PDF φτιαγμένο") > 0));
    // The index tells them apart and finds the line's text.
    const auto rows = sidecar();
    EXPECT_EQ(rows.at(mark_n(1)).pdf, index::PDF_MADE_FROM_XML);
    EXPECT_NE(rows.at(mark_n(1)).lines.find("Χαρτί φωτοτυπικού Α4"), std::string::npos);
    EXPECT_EQ(rows.at(mark_n(2)).pdf, index::PDF_FROM_PROVIDER);
    // The made PDF is ours, not the provider's (whose text is "MARK … AFM …").
    std::ifstream in(pdf_of_doc(1), std::ios::binary);
    const std::string made(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(made.rfind("%PDF", 0), 0u);
    EXPECT_TRUE((out.count_containing("Saved 2 PDF(s), 0 failed") > 0));
    expect_no_credentials_to_provider();
}

TEST_F(StructuredSync, OffAsksForNoFormAndFilesNoXml) {
    start(json::array(
        {einvoice_doc(1, days_ago(10)), einvoice_doc(2, days_ago(10), {{"forms", {"EN16931"}}})}));
    settings.structured = false;
    EXPECT_FALSE(pass());
    EXPECT_TRUE(fs::exists(pdf_of_doc(1)));
    EXPECT_FALSE(fs::exists(pdf_of_doc(2)));  // no PDF made from a form never asked for
    EXPECT_FALSE(fs::exists(xml_of(1)));
    EXPECT_FALSE(fs::exists(xml_of(2)));
    for (int i : {1, 2}) {
        EXPECT_EQ(form_requests(i, "EN16931"), 0);
        EXPECT_EQ(form_requests(i, "myDATA"), 0);
    }
    EXPECT_FALSE(state.contains(key("xml_pending")));
    EXPECT_FALSE(fs::exists(index::structured_index_path(client_dir())));
    // The pending entry still knows its link answers the forms, for a run with them on.
    EXPECT_EQ(state[key("pending")][mark_n(2)]["structured"], true);
}

TEST_F(StructuredSync, AQrLinkIsNotAskedForForms) {
    json qr = einvoice_doc(1, days_ago(10));
    qr["url_field"] = "qrCodeUrl";
    start(json::array({qr}));
    EXPECT_FALSE(pass());
    EXPECT_TRUE(fs::exists(pdf_of_doc(1)));
    EXPECT_EQ(form_requests(1, "EN16931"), 0);
    EXPECT_FALSE(fs::exists(xml_of(1)));
}

}  // namespace
}  // namespace kivotos::test
