// parse_page_rows_links: one RequestDocs page of 1,000 invoices (about 5 MB) parsed, with
// the index row and the link of every document.
// fetch_keepalive_100: 100 sequential small GETs to kivotos-sim on one host through one
// FetchSession (needs the simulator: KIVOTOS_SIM_BIN, or the one beside kivotos-bench).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_data.hpp"
#include "common/output.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/index_update.hpp"
#include "invoice_index/index.hpp"
#include "mydata/document_link.hpp"
#include "mydata/mydata_client.hpp"
#include "platform/platform.hpp"

namespace kivotos::bench {
namespace {

std::string two(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// One invoice shaped like the public samples: parties, header, eight lines with
// classifications, taxes, payment, summary and a QR link.
std::string invoice(int i) {
    const std::string mark = std::to_string(400001000000000LL + i);
    const std::string date = "2025-" + two(i % 12 + 1) + "-" + two(i % 28 + 1);
    std::string x = "<invoice><uid>" + std::string(40, 'A' + i % 6) + "</uid><mark>" + mark + "</mark>";
    x += "<issuer><vatNumber>" + std::to_string(800000000 + i % 977) +
         "</vatNumber><country>GR</country><branch>0</branch><name>ΠΡΟΜΗΘΕΥΤΗΣ " + std::to_string(i % 977) +
         " Α.Ε.</name><address><street>Λεωφόρος Κηφισίας</street><number>" + std::to_string(i % 300) +
         "</number><postalCode>11526</postalCode><city>ΑΘΗΝΑ</city></address></issuer>";
    x += "<counterpart><vatNumber>123456789</vatNumber><country>GR</country><branch>0</branch></counterpart>";
    x += "<invoiceHeader><series>Α" + std::to_string(i % 5) + "</series><aa>" + std::to_string(1000 + i) +
         "</aa><issueDate>" + date +
         "</issueDate><invoiceType>1.1</invoiceType><vatPaymentSuspension>false</vatPaymentSuspension>"
         "<currency>EUR</currency></invoiceHeader>";
    x += "<paymentMethods><paymentMethodDetails><type>3</type><amount>124.00</amount>"
         "<paymentMethodInfo>Κατάθεση σε "
         "λογαριασμό</paymentMethodInfo></paymentMethodDetails></paymentMethods>";
    for (int line = 1; line <= 5; ++line) {
        x +=
            "<invoiceDetails><lineNumber>" + std::to_string(line) +
            "</lineNumber><quantity>1.00</quantity><measurementUnit>1</measurementUnit><netValue>12.50</"
            "netValue>"
            "<vatCategory>1</vatCategory><vatAmount>3.00</vatAmount><discountOption>false</discountOption>"
            "<lineComments>Είδος " +
            std::to_string(line) +
            "</lineComments><incomeClassification><icls:classificationType>E3_561_001</"
            "icls:classificationType>"
            "<icls:classificationCategory>category1_1</icls:classificationCategory><icls:amount>12.50</"
            "icls:amount>"
            "</incomeClassification><expensesClassification><ecls:classificationType>E3_102_001"
            "</ecls:classificationType><ecls:classificationCategory>category2_1</ecls:classificationCategory>"
            "<ecls:amount>12.50</ecls:amount></expensesClassification></invoiceDetails>";
    }
    x += "<taxesTotals><taxes><taxType>1</taxType><taxCategory>2</taxCategory><underlyingValue>100.00"
         "</underlyingValue><taxAmount>0.00</taxAmount></taxes></taxesTotals>";
    x +=
        "<invoiceSummary><totalNetValue>100.00</totalNetValue><totalVatAmount>24.00</totalVatAmount>"
        "<totalWithheldAmount>0.00</totalWithheldAmount><totalFeesAmount>0.00</totalFeesAmount>"
        "<totalStampDutyAmount>0.00</totalStampDutyAmount><totalOtherTaxesAmount>0.00</totalOtherTaxesAmount>"
        "<totalDeductionsAmount>0.00</totalDeductionsAmount><totalGrossValue>124.00</totalGrossValue>"
        "<incomeClassification><icls:classificationType>E3_561_001</icls:classificationType>"
        "<icls:classificationCategory>category1_1</icls:classificationCategory><icls:amount>100.00</"
        "icls:amount>"
        "</incomeClassification></invoiceSummary>";
    x += "<qrCodeUrl>https://einvoice.provider" + std::to_string(i % 7) +
         ".example/view?QrCode=" + std::string(60, 'a' + i % 26) + "/</qrCodeUrl></invoice>";
    return x;
}

void generate_page(const std::filesystem::path& path) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RequestedDoc "
        "xmlns:icls=\"https://www.aade.gr/myDATA/incomeClassificaton/v1.0\" "
        "xmlns:ecls=\"https://www.aade.gr/myDATA/expensesClassificaton/v1.0\" "
        "xmlns=\"http://www.aade.gr/myDATA/invoice/v1.0\"><continuationToken><nextPartitionKey>p</"
        "nextPartitionKey>"
        "<nextRowKey>r</nextRowKey></continuationToken><invoicesDoc>";
    for (int i = 0; i < 1000; ++i) xml += invoice(i);
    xml += "</invoicesDoc></RequestedDoc>\n";
    std::ofstream(path, std::ios::binary) << xml;
}

void parse_page_rows_links(benchmark::State& st) {
    const auto input = data_file("page1000.xml", generate_page);
    std::ifstream in(input, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    std::size_t links = 0;
    for (auto _ : st) {
        mydata::ParsedPage page = mydata::parse_page(body);
        std::vector<index::IndexRow> rows;
        rows.reserve(page.docs.size());
        links = 0;
        for (const auto& doc : page.docs) {
            rows.push_back(download::index_row_from_doc(doc.element, doc.mark));
            if (mydata::extract_pdf_url(doc.element)) ++links;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    st.counters["docs_with_link"] = static_cast<double>(links);
    st.counters["MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(parse_page_rows_links)->Unit(benchmark::kMillisecond);

std::filesystem::path sim_binary() {
    if (const char* bin = std::getenv("KIVOTOS_SIM_BIN")) return bin;
    return platform::executable_dir() / "kivotos-sim";
}

void fetch_keepalive_100(benchmark::State& st) {
    const auto bin = sim_binary();
    if (!std::filesystem::exists(bin)) {
        st.SkipWithError("kivotos-sim not found (set KIVOTOS_SIM_BIN)");
        return;
    }
    const auto scenario = std::filesystem::temp_directory_path() / "kivotos-bench-sim.json";
    std::ofstream(scenario) << R"({"routes":[{"host":"keep.localhost","path":"/x","body":"small"}]})";
    FILE* sim = ::popen((bin.string() + " --port 0 --scenario " + scenario.string()).c_str(), "r");
    char line[32] = {0};
    if (!sim || !std::fgets(line, sizeof line, sim)) {
        st.SkipWithError("kivotos-sim did not start");
        if (sim) ::pclose(sim);
        return;
    }
    const std::string origin = "http://keep.localhost:" + std::to_string(std::atoi(line));
    {
        net::FetchSession session;
        for (auto _ : st) {
            for (int i = 0; i < 100; ++i) {
                auto result = session.plain_get(origin + "/x");
                if (!result.ok()) st.SkipWithError(result.error.text.c_str());
            }
        }
        session.plain_get("http://sim.localhost:" + std::to_string(std::atoi(line)) + "/shutdown");
    }
    ::pclose(sim);
    std::filesystem::remove(scenario);
}
BENCHMARK(fetch_keepalive_100)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace kivotos::bench
