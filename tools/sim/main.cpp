// kivotos-sim: one local process that plays myDATA and the providers' servers for the
// tests, the demo and the benchmarks. Scenario format: README.md beside this file.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <httplib.h>

#include "sim_server.hpp"

namespace {

const char* const USAGE = "usage: kivotos-sim [--port N] [--scenario FILE] [--log FILE]\n";

// The scenario file in brief; tools/sim/README.md has every member with its defaults.
const char* const HELP = R"(
Plays myDATA and the providers' servers on 127.0.0.1 for the tests, the demo and the
benchmarks. Requests are routed by their Host header (every *.localhost name is local).

  --port N         the port (0, the default: a free one). When ready, the first line on
                   standard output is the port alone.
  --scenario FILE  what to answer (JSON, below); without it the simulator starts empty.
  --log FILE       also append every request to FILE, one JSON object per line.
  -h, --help       this text.
It ends on SIGTERM/SIGINT or a request to http://sim.localhost:PORT/shutdown; the host
sim.localhost also answers GET /requests, POST /reset, POST /scenario, GET /health.

The scenario file: {"routes": [ROUTE, ...], "mydata": MYDATA, "einvoices": [DOC, ...]},
all optional. Every string may hold {port}, replaced by the simulator's port.

ROUTE: tried in order, the first that matches answers.
  matching: "host" (exact, "*" any), "path" or "path_prefix", "path_suffix", "method",
            "query" {"name": "value", ...}
  answer:   "status" (200), "headers" {...}, "delay_ms", and one body of
            "body" (text), "body_base64", "body_file", "pdf_text" (a small PDF whose
            text layer holds the text), "json_pdf_text" ({"success": true, "data":
            Base64 of such a PDF}); "redirect": URL (302 unless "status" says);
            "sequence": [ANSWER, ...] gives the n-th matching request the n-th answer.

MYDATA: the RequestDocs player on mydata.aade.localhost /myDATA/RequestDocs.
  "page_size" (100), "accounts": [{"user_id", "subscription_key", "afm", "documents"}],
  "entities": [{"afm", "documents"}] (read through an office),
  "offices": [{"user_id", "subscription_key", "authorised": [AFM, ...], "documents"}],
  "documents" (when there are no accounts), "wrap_wcf", "by_request": {"N": ANSWER}.
  Unknown credentials answer 401, an AFM the office may not read 403; documents are
  filtered by mark and dateFrom/dateTo and paged with continuationToken.
  DOC: {"mark" (required), "issue_date", "issuer_afm", "issuer_name", "counterpart_afm",
        "counterpart_name", "type", "series", "aa", "net", "vat", "gross", "url",
        "url_field", "xml", "einvoice"}

E-invoice forms: a DOC with "einvoice" (true, or {"forms": ["pdf", "EN16931", "myDATA"],
  "credit_note", "lines": [{"description", "code", "quantity", "unit_price", "net",
  "vat_rate", "vat"}], "broken": "not_xml" | "wrong_root" | "other_client" |
  "other_document" or per form {"EN16931": ...}}) answers <url>/pdf, <url>/EN16931 (UBL
  2.1) and <url>/myDATA (the detailed InvoicesDoc). Routes answer before these forms.
)";

int usage() {
    std::cerr << USAGE;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string scenario_file, log_file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << USAGE << HELP;
            return 0;
        }
        if (i + 1 >= argc) return usage();
        if (arg == "--port")
            port = std::atoi(argv[++i]);
        else if (arg == "--scenario")
            scenario_file = argv[++i];
        else if (arg == "--log")
            log_file = argv[++i];
        else
            return usage();
    }

    // SIGTERM/SIGINT end the server from a thread of their own (no work in a handler).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    kivotos::sim::SimServer sim(log_file);
    sim.attach(server);

    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                          : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "kivotos-sim: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    sim.set_port(bound);
    if (!scenario_file.empty()) {
        std::ifstream in(scenario_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error = sim.load_text(text.str());
        if (!in || !error.empty()) {
            std::cerr << "kivotos-sim: bad scenario " << scenario_file << ": " << error << "\n";
            return 1;
        }
    }

    std::thread signal_waiter([&server, stop_signals] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
    });
    signal_waiter.detach();

    std::cout << bound << std::endl;
    server.listen_after_bind();
    return 0;
}
