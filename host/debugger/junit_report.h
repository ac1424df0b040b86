// A firmware test script's results as JUnit XML, the format CI systems
// read: one test case per "# test: NAME" section of the script (checks
// before the first section go into a case named after the script), each
// failed check one <failure> naming its line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vardek {

struct ScriptTestCase {
    std::string name;
    unsigned checks = 0;
    std::vector<std::string> failures;  // "line 12: expected P1 = 0x7f, found 0xff"
};

std::string JunitXml(const std::string& suiteName, const std::vector<ScriptTestCase>& cases);

// Writes it beside `target` and renames it over it when complete; throws
// OutputFileError.
void WriteJunitReport(const std::filesystem::path& target, const std::string& suiteName,
                      const std::vector<ScriptTestCase>& cases);

}  // namespace vardek
