// «Έλεγχος σύνδεσης» in the client and office forms, with the real worker against
// kivotos-sim: accepted, refused and unreachable, for own credentials, for a client the
// office reads and for the office itself; the typed key reaches myDATA and nothing else
// (no command line, file, event, log line or message of the window).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/app_window.hpp"
#include "app/client_form.hpp"
#include "app/credentials_check.hpp"
#include "app/office_form.hpp"
#include "app_fixture.hpp"
#include "support/sim.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::DataFolder;

constexpr const char* TYPED_KEY = "typed-secret-Κλειδί-9f2c";
constexpr const char* OFFICE_KEY = "office-secret-4d1a";
constexpr const char* SERVED_AFM = "094000024";
constexpr const char* REFUSED_AFM = "094000036";

json scenario() {
    return {
        {"mydata",
         {{"accounts",
           json::array({{{"user_id", "u1"}, {"subscription_key", TYPED_KEY}, {"documents", json::array()}}})},
          {"entities", json::array({{{"afm", SERVED_AFM}, {"documents", json::array()}},
                                    {{"afm", REFUSED_AFM}, {"documents", json::array()}}})},
          {"offices", json::array({{{"user_id", "office-user"},
                                    {"subscription_key", OFFICE_KEY},
                                    {"authorised", json::array({SERVED_AFM})}}})}}}};
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CredentialsCheckForms : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("KIVOTOS_BIN") == nullptr) GTEST_SKIP() << "KIVOTOS_BIN not set";
        sim = kivotos::test::Sim::start(scenario());
        ASSERT_TRUE(sim);
        sim->apply_env();
        folder.write_clients({{"Α", "094000012", "u1", "k1"}});
        window = test::make_window(folder);
    }

    // Clicks the row's button and waits for its answer.
    static void check(CheckRow& row) {
        row.button()->click();
        ASSERT_TRUE(test::wait_until([&] { return !row.check().running(); }, 60000));
        EXPECT_TRUE(row.button()->isEnabled());
    }

    ClientForm* client_form(const std::string& afm, const std::string& user, const std::string& key) {
        auto* form = new ClientForm(*window, std::nullopt);
        form->field(0)->setText(QStringLiteral("Νέος"));
        form->field(1)->setText(QString::fromStdString(afm));
        form->field(2)->setText(QString::fromStdString(user));
        form->field(3)->setText(QString::fromStdString(key));
        return form;
    }

    // Every file below the data folder that holds `text`.
    std::vector<std::string> files_holding(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder.base()))
            if (entry.is_regular_file() && file_text(entry.path()).find(text) != std::string::npos)
                found.push_back(entry.path().string());
        return found;
    }

    DataFolder folder;
    std::unique_ptr<kivotos::test::Sim> sim;
    std::unique_ptr<App> window;
};

TEST_F(CredentialsCheckForms, OwnCredentialsAcceptedRefusedUnreachable) {
    std::unique_ptr<ClientForm> form(client_form("094000012", "u1", TYPED_KEY));
    CheckRow* row = form->check_row();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->button()->text(), QStringLiteral("Έλεγχος σύνδεσης"));
    check(*row);
    EXPECT_EQ(row->answer(), QStringLiteral("Σύνδεση εντάξει: το myDATA δέχτηκε τα στοιχεία."));
    EXPECT_EQ(row->answer_kind(), "ok");
    // myDATA got the typed key, in its header; the worker's command line did not.
    const auto asked = sim->requests_to(kivotos::test::SIM_MYDATA_HOST);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].headers.at("ocp-apim-subscription-key"), TYPED_KEY);
    EXPECT_EQ(asked[0].headers.at("aade-user-id"), "u1");
    const auto& command = row->check().command();
    ASSERT_FALSE(command.empty());
    for (const auto& argument : command) {
        EXPECT_EQ(argument.find(TYPED_KEY), std::string::npos) << argument;
        EXPECT_EQ(argument.find("u1"), std::string::npos) << argument;
    }

    form->field(3)->setText(QStringLiteral("wrong-key"));
    check(*row);
    EXPECT_EQ(row->answer(),
              QStringLiteral("Απορρίφθηκαν (401): το myDATA δεν δέχτηκε το aade_user_id και το "
                             "subscription_key — έλεγξέ τα (κεφαλαία, πεζά, κενά)."));
    EXPECT_EQ(row->answer_kind(), "err");

    const std::string closed =
        "http://mydata.aade.localhost:" + std::to_string(kivotos::test::closed_port()) + "/myDATA";
    qputenv("KIVOTOS_MYDATA_PROD", QByteArray::fromStdString(closed));
    form->field(3)->setText(QString::fromUtf8(TYPED_KEY));
    check(*row);
    sim->apply_env();
    EXPECT_EQ(row->answer(),
              QStringLiteral("Δεν έγινε ο έλεγχος: το myDATA δεν απάντησε — δοκίμασε ξανά σε λίγο."));
    EXPECT_EQ(row->answer_kind(), "warn");

    // The key in no file of the data folder, no line of the window, no event (the
    // window logged nothing of the check at all).
    EXPECT_TRUE(files_holding(TYPED_KEY).empty());
    EXPECT_FALSE(window->message_pane_text().contains(QString::fromUtf8(TYPED_KEY)));
    EXPECT_FALSE(window->status_text().contains(QString::fromUtf8(TYPED_KEY)));
    EXPECT_FALSE(fs::exists(folder.base() / "download_log.txt"));
    // Nothing was saved by checking.
    EXPECT_EQ(window->data().clients_raw().size(), 1u);

    // Nothing to check with: the form says what is missing and asks nobody.
    sim->clear_requests();
    form->field(3)->clear();
    row->run();
    EXPECT_FALSE(row->check().running());
    EXPECT_EQ(row->answer(),
              QStringLiteral("Συμπλήρωσε το aade_user_id και το subscription_key για τον έλεγχο."));
    EXPECT_TRUE(sim->requests_to(kivotos::test::SIM_MYDATA_HOST).empty());
}

TEST_F(CredentialsCheckForms, AClientOfTheOfficeAndTheOfficeItself) {
    kivotos::test::write_text_file(
        folder.base() / "office.json",
        json({{"aade_user_id", "office-user"}, {"subscription_key", OFFICE_KEY}, {"afm", "800000002"}})
            .dump());
    window->refresh(false);
    {
        std::unique_ptr<ClientForm> form(client_form(SERVED_AFM, "", ""));
        check(*form->check_row());
        EXPECT_EQ(form->check_row()->answer(),
                  QStringLiteral(
                      "Σύνδεση εντάξει: το myDATA δέχτηκε την πρόσβαση του γραφείου στον ΑΦΜ 094000024."));
        form->field(1)->setText(QString::fromUtf8(REFUSED_AFM));
        check(*form->check_row());
        EXPECT_EQ(form->check_row()->answer(),
                  QStringLiteral(
                      "Δεν επιτρέπεται (403): το γραφείο δεν έχει πρόσβαση στον ΑΦΜ 094000036 — ο πελάτης "
                      "πρέπει να εξουσιοδοτήσει το γραφείο (λογιστή) στο TAXISnet."));
        EXPECT_EQ(form->check_row()->answer_kind(), "err");
    }
    const auto asked = sim->requests_to(kivotos::test::SIM_MYDATA_HOST);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].params.at("entityVatNumber"), SERVED_AFM);
    EXPECT_EQ(asked[1].params.at("entityVatNumber"), REFUSED_AFM);
    EXPECT_EQ(asked[1].headers.at("ocp-apim-subscription-key"), OFFICE_KEY);

    std::unique_ptr<OfficeForm> office(new OfficeForm(*window));
    check(*office->check_row());
    EXPECT_EQ(office->check_row()->answer(),
              QStringLiteral("Σύνδεση εντάξει: το myDATA δέχτηκε τα στοιχεία του γραφείου."));
    office->field(2)->setText(QStringLiteral("not-the-key"));
    check(*office->check_row());
    EXPECT_EQ(office->check_row()->answer(),
              QStringLiteral("Απορρίφθηκαν (401): το myDATA δεν δέχτηκε τα στοιχεία του γραφείου — έλεγξε το "
                             "aade_user_id και το subscription_key του γραφείου."));
    // The office's own check names no client.
    EXPECT_EQ(sim->requests_to(kivotos::test::SIM_MYDATA_HOST).back().params.count("entityVatNumber"), 0u);
}

TEST(CredentialsCheckOutput, TheWorkersEventIsItsAnswer) {
    const auto accepted = check_result_from_output(
        "[2027-01-04 08:00:00] Έλεγχος σύνδεσης: το myDATA δέχτηκε τα στοιχεία.\n"
        "@@EVENT@@ {\"answer\": \"accepted\", \"status\": 0, \"cause\": \"\", \"event\": "
        "\"credentials_check\"}\n");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->answer, download::CheckAnswer::accepted);
    const auto failing = check_result_from_output(
        "@@EVENT@@ {\"answer\": \"unreachable\", \"status\": 500, \"cause\": \"http\", \"event\": "
        "\"credentials_check\"}");
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->status, 500);
    EXPECT_EQ(check_answer_text({CheckSubject::office_client, {"o", "k", "094000024"}}, {failing, {}}).text,
              "Δεν έγινε ο έλεγχος: το myDATA απάντησε με σφάλμα 500 — δοκίμασε ξανά σε λίγο. Αν επιμένει, "
              "έλεγξε ότι "
              "ο πελάτης έχει εξουσιοδοτήσει το γραφείο στο TAXISnet.");
    EXPECT_FALSE(check_result_from_output("kivotos --check-credentials: error: ...\n"));
    EXPECT_EQ(check_answer_text({}, {std::nullopt, "δεν ξεκίνησε"}).text,
              "Ο έλεγχος δεν έγινε: δεν ξεκίνησε");
}

}  // namespace
}  // namespace kivotos::app
