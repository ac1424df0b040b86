#include "host/debugger/junit_report.h"

#include <cstdint>
#include <span>

#include "host/files/replacing_file.h"

namespace vardek {

namespace {

// Text for an attribute: the five XML escapes, and a '?' for the control
// characters XML 1.0 cannot hold at all.
std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            const auto byte = static_cast<unsigned char>(c);
            escaped += byte < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : c;
        }
    }
    return escaped;
}

}  // namespace

std::string JunitXml(const std::string& suiteName, const std::vector<ScriptTestCase>& cases) {
    std::size_t failed = 0;
    for (const ScriptTestCase& testCase : cases) failed += testCase.failures.empty() ? 0 : 1;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites tests=\"" + std::to_string(cases.size()) + "\" failures=\"" + std::to_string(failed) + "\">\n";
    xml += "  <testsuite name=\"" + Escaped(suiteName) + "\" tests=\"" + std::to_string(cases.size()) +
           "\" failures=\"" + std::to_string(failed) + "\" errors=\"0\">\n";
    for (const ScriptTestCase& testCase : cases) {
        xml += "    <testcase name=\"" + Escaped(testCase.name) + "\" classname=\"" + Escaped(suiteName) + "\"";
        if (testCase.failures.empty()) {
            xml += "/>\n";
            continue;
        }
        xml += ">\n";
        for (const std::string& failure : testCase.failures)
            xml += "      <failure message=\"" + Escaped(failure) + "\">" + Escaped(failure) + "</failure>\n";
        xml += "    </testcase>\n";
    }
    return xml + "  </testsuite>\n</testsuites>\n";
}

void WriteJunitReport(const std::filesystem::path& target, const std::string& suiteName,
                      const std::vector<ScriptTestCase>& cases) {
    const std::string xml = JunitXml(suiteName, cases);
    ReplacingFile file(target, "JUnit report");
    file.Write(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
    file.Commit();
}

}  // namespace vardek
