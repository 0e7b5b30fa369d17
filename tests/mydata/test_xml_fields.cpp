// Fields read from a document element by local name, alone and many in one walk.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "mydata/xml_fields.hpp"

namespace kivotos::mydata {
namespace {

// Plain recursive search, the reference the one-walk reader must agree with.
pugi::xml_node first_named(pugi::xml_node node, const std::string& lower) {
    if (node.type() == pugi::node_element && local_name_is(node.name(), lower)) return node;
    for (pugi::xml_node child : node.children())
        if (pugi::xml_node hit = first_named(child, lower)) return hit;
    return {};
}

struct WithinCase {
    const char* what;
    const char* xml;
    std::vector<FieldQuery> queries;
    std::vector<const char*> expected;  // field_text of each answer; "-" for none
};

class FieldsWithin : public ::testing::TestWithParam<WithinCase> {};

TEST_P(FieldsWithin, AnswersEveryQueryAsFindFieldWould) {
    const auto& c = GetParam();
    // Both ways pugixml can keep an element's text: in a child node or in the element.
    for (unsigned options : {pugi::parse_default, pugi::parse_default | pugi::parse_embed_pcdata}) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml, options)) << c.what;
        const pugi::xml_node root = doc.document_element();
        std::vector<pugi::xml_node> found(c.queries.size());
        find_fields_within(root, c.queries.data(), c.queries.size(), found.data());
        for (std::size_t i = 0; i < c.queries.size(); ++i) {
            const std::string name(c.queries[i].lower_name);
            const int within = c.queries[i].within;
            const pugi::xml_node scope = within < 0 ? root : found[within];
            const pugi::xml_node reference = scope ? first_named(scope, name) : pugi::xml_node{};
            EXPECT_EQ(found[i], reference) << c.what << ": query " << i << " (" << name << ")";
            EXPECT_EQ(found[i] ? field_text(found[i]) : std::string("-"), c.expected[i])
                << c.what << ": query " << i << " (" << name << ")";
        }
    }
}

constexpr int A = FieldQuery::ANYWHERE;

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldsWithin,
    ::testing::Values(
        WithinCase{"the party's fields come from inside the party only",
                   "<inv><issuer><vatNumber> 1 </vatNumber></issuer>"
                   "<counterpart><vatNumber>2</vatNumber><name>C</name></counterpart><name>top</name></inv>",
                   {{"issuer"}, {"vatnumber", 0}, {"name", 0}, {"counterpart"}, {"name", 3}, {"name"}},
                   {"", "1", "-", "", "C", "C"}},
        WithinCase{"a later sibling of the scope is outside it, also deeper down",
                   "<d><s><x>0</x></s><f>1</f><g><h><f>2</f></h></g></d>",
                   {{"s"}, {"f", 0}, {"f"}},
                   {"", "-", "1"}},
        WithinCase{"deep inside the scope counts; a scope inside a scope",
                   "<d><f>0</f><s><g><t><f>1</f></t></g><f>3</f></s></d>",
                   {{"s"}, {"t", 0}, {"f", 1}, {"f", 0}, {"f", A}},
                   {"", "", "1", "1", "0"}},
        WithinCase{"no scope element: nothing inside it",
                   "<d><f>1</f></d>",
                   {{"s"}, {"f", 0}, {"f"}},
                   {"-", "-", "1"}},
        WithinCase{"the scope element itself matches a query of its own name",
                   "<d><sum>7<sum>8</sum></sum></d>",
                   {{"sum"}, {"sum", 0}},
                   {"7", "7"}},
        WithinCase{"the root element is a field and a scope",
                   "<Issuer><Name>N</Name></Issuer>",
                   {{"issuer"}, {"name", 0}},
                   {"", "N"}},
        WithinCase{
            "namespaces and letter case are ignored",
            "<r:Invoice xmlns:r='urn:x' xmlns:i='urn:i'><r:ISSUER><i:VatNumber>9</i:VatNumber></r:ISSUER>"
            "<r:invoiceSummary><i:totalNetValue>1.50</i:totalNetValue></r:invoiceSummary></r:Invoice>",
            {{"issuer"}, {"vatnumber", 0}, {"invoicesummary"}, {"totalnetvalue", 2}, {"totalvatamount", 2}},
            {"", "9", "", "1.50", "-"}},
        WithinCase{"a name that only ends like the field is another field",
                   "<d xmlns:n='urn:n'><surname>x</surname><NAMEs>z</NAMEs><n:Name>y</n:Name></d>",
                   {{"name"}, {"names"}, {"n:name"}, {""}},
                   {"y", "z", "-", "-"}},
        WithinCase{"text fields and entity references",
                   "<d><n>A &amp; B</n><m><![CDATA[x<y]]></m><e/></d>",
                   {{"n"}, {"m"}, {"e"}, {"missing"}},
                   {"A & B", "x<y", "", "-"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FieldsWithin, MoreQueriesThanTheFastPathHolds) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<d><q3>c</q3><s><q69>x</q69></s><q69>y</q69><q70>z</q70></d>"));
    std::vector<std::string> names;
    for (int i = 0; i < 72; ++i) names.push_back("q" + std::to_string(i));
    names[66] = "s";
    std::vector<FieldQuery> queries;
    for (const auto& n : names) queries.push_back({n});
    queries[69].within = 66;
    std::vector<pugi::xml_node> found(queries.size());
    find_fields_within(doc.document_element(), queries.data(), queries.size(), found.data());
    EXPECT_EQ(field_text(found[3]), "c");
    EXPECT_EQ(field_text(found[69]), "x");
    EXPECT_EQ(field_text(found[70]), "z");
    EXPECT_FALSE(found[0]);
    EXPECT_FALSE(found[71]);
}

TEST(FieldsWithin, NullElementFindsNothing) {
    FieldQuery query{"a"};
    pugi::xml_node found;
    find_fields_within(pugi::xml_node{}, &query, 1, &found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(find_field(pugi::xml_node{}, "a"));
}

}  // namespace
}  // namespace kivotos::mydata
