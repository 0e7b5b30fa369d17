// Reading one RequestDocs answer into documents and a continuation token.
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "common/output.hpp"
#include "mydata/page_parser.hpp"

namespace kivotos::mydata {

namespace {

constexpr std::string_view WCF_NAMESPACE = "http://schemas.microsoft.com/2003/10/Serialization/";

bool local_is(pugi::xml_node node, std::string_view lower_name) {
    return mydata::local_name_is(node.name(), lower_name);
}

// "unknown_" + milliseconds since 1970, never the same twice in a process, so that two
// documents without MARK in one page do not share a name.
std::string unknown_mark() {
    static std::atomic<long long> last{0};
    long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    long long previous = last.load();
    long long chosen;
    do {
        chosen = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, chosen));
    return "unknown_" + std::to_string(chosen);
}

bool load(pugi::xml_document& doc, std::string_view body) {
    // A field's text is kept in its element rather than in a child node of its own:
    // half the nodes to build, and every later walk over the page visits half as many.
    pugi::xml_parse_result result =
        doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_embed_pcdata);
    if (!result) {
        log(LineKind::warn, std::string("  Warning: could not parse XML (") + result.description() +
                                " at offset " + std::to_string(result.offset) + ").");
        return false;
    }
    return true;
}

// The namespace the element is in, looking up its prefix's declaration.
std::string_view namespace_of(pugi::xml_node element) {
    std::string_view name = element.name();
    auto colon = name.find(':');
    std::string attribute =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node node = element; node; node = node.parent()) {
        if (pugi::xml_attribute a = node.attribute(attribute.c_str())) return a.value();
    }
    return {};
}

// myDATA can answer with the page as escaped text inside a WCF <string> element.
bool is_wcf_wrapper(pugi::xml_node root) {
    return root && local_is(root, "string") && namespace_of(root) == WCF_NAMESPACE &&
           !root.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
}

// One pass over the whole tree: every element named invoice (the root included), the
// first of its MARK and date fields (as find_field would find them), and the first
// continuation token. Found fields are kept in flags: every node accessor is a call into
// the library.
struct PageWalker : pugi::xml_tree_walker {
    static constexpr int FIELD_COUNT = 3;
    static constexpr std::string_view FIELDS[FIELD_COUNT] = {"invoicemark", "mark", "issuedate"};

    struct OpenDoc {
        pugi::xml_node element;
        int depth = 0;
        int missing = FIELD_COUNT;
        bool have[FIELD_COUNT] = {};
        pugi::xml_node fields[FIELD_COUNT];  // invoicemark, mark, issuedate
    };

    std::vector<OpenDoc> open;       // invoices whose subtree is being walked
    std::vector<OpenDoc> done;       // in document order of their start
    std::vector<std::size_t> order;  // index in `done` reserved at each start
    pugi::xml_node token;
    bool have_token = false;

    void close_deeper_than(int depth_now) {
        while (!open.empty() && open.back().depth >= depth_now) {
            done[order.back()] = open.back();
            order.pop_back();
            open.pop_back();
        }
    }

    bool for_each(pugi::xml_node& node) override {
        const char* name = node.name();
        if (!*name) return true;  // text nodes
        if (node.type() != pugi::node_element) return true;
        const std::size_t length = std::strlen(name);
        const int now = depth();
        if (!open.empty()) close_deeper_than(now);
        for (auto& doc : open) {
            if (doc.missing == 0) continue;
            for (int i = 0; i < FIELD_COUNT; ++i)
                if (!doc.have[i] && mydata::local_name_is(name, length, FIELDS[i])) {
                    doc.have[i] = true;
                    doc.fields[i] = node;
                    --doc.missing;
                }
        }
        if (mydata::local_name_is(name, length, "invoice")) {
            order.push_back(done.size());
            done.emplace_back();
            OpenDoc started;
            started.element = node;
            started.depth = now;
            open.push_back(started);
        } else if (!have_token && mydata::local_name_is(name, length, "continuationtoken")) {
            token = node;
            have_token = true;
        }
        return true;
    }
};

}  // namespace

ParsedPage parse_page(std::string_view body) {
    ParsedPage page;
    page.doc = std::make_shared<pugi::xml_document>();
    if (!load(*page.doc, body)) return page;
    pugi::xml_node root = page.doc->document_element();
    if (is_wcf_wrapper(root)) {
        std::string inner = root.child_value();
        auto unwrapped = std::make_shared<pugi::xml_document>();
        if (!load(*unwrapped, inner)) return page;
        page.doc = unwrapped;
    }

    PageWalker walker;
    page.doc->traverse(walker);
    walker.close_deeper_than(-1);
    page.docs.reserve(walker.done.size());
    for (auto& open : walker.done) {
        ParsedDoc doc;
        doc.element = open.element;
        doc.mark = mydata::field_text(open.have[0] ? open.fields[0] : open.fields[1]);
        if (doc.mark.empty()) doc.mark = unknown_mark();
        doc.issue_date = mydata::field_text(open.fields[2]);
        page.docs.push_back(std::move(doc));
    }
    pugi::xml_node token = walker.token;

    if (walker.have_token) {
        // Keys that are blank after trimming would repeat the first page forever.
        std::string partition = mydata::field_text(find_field(token, "nextpartitionkey"));
        std::string row = mydata::field_text(find_field(token, "nextrowkey"));
        if (!partition.empty() && !row.empty()) page.token = ContinuationToken{partition, row};
    }
    return page;
}

}  // namespace kivotos::mydata
