#include "host/debugger/coverage_file.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "host/files/replacing_file.h"

namespace vardek {

namespace {

using debug_info::DebugInfo;
using debug_info::Function;
using debug_info::LineRecord;

struct FunctionCoverage {
    unsigned firstLine = 0;
    std::string name;
    std::uint64_t entries = 0;
};

struct FileCoverage {
    LineRunCounts lines;
    std::vector<FunctionCoverage> functions;
};

// The file and lowest line of the records inside `function`; none for a
// function without line records.
const LineRecord* FirstLineOf(const DebugInfo& info, const Function& function) {
    const LineRecord* first = nullptr;
    for (const LineRecord& record : info.lines) {
        if (!function.Contains(record.address)) continue;
        if (first == nullptr || (record.file == first->file && record.line < first->line)) first = &record;
    }
    return first;
}

std::map<std::string, FileCoverage> CoverageByFile(const DebugInfo& info, const InstructionCounts& counts) {
    std::map<std::string, FileCoverage> files;
    for (auto& [file, lines] : RunCountsByFile(info, counts)) files[file].lines = std::move(lines);
    for (const Function& function : info.functions) {
        const LineRecord* first = FirstLineOf(info, function);
        if (first == nullptr) continue;
        files[first->file].functions.push_back({first->line, function.Name(), counts.starts[*function.start]});
    }
    return files;
}

std::string SourcePath(const std::string& file, const std::filesystem::path& sourceFolder) {
    const std::filesystem::path path(file);
    if (path.is_absolute()) return path.lexically_normal().string();
    return std::filesystem::absolute(sourceFolder / path).lexically_normal().string();
}

std::string FileRecord(const std::string& source, const FileCoverage& file) {
    std::string text = "SF:" + source + "\n";
    unsigned hit = 0;
    for (const FunctionCoverage& function : file.functions)
        text += "FN:" + std::to_string(function.firstLine) + "," + function.name + "\n";
    for (const FunctionCoverage& function : file.functions) {
        text += "FNDA:" + std::to_string(function.entries) + "," + function.name + "\n";
        hit += function.entries > 0;
    }
    text += "FNF:" + std::to_string(file.functions.size()) + "\nFNH:" + std::to_string(hit) + "\n";
    hit = 0;
    for (const auto& [line, count] : file.lines) {
        text += "DA:" + std::to_string(line) + "," + std::to_string(count) + "\n";
        hit += count > 0;
    }
    text += "LF:" + std::to_string(file.lines.size()) + "\nLH:" + std::to_string(hit) + "\n";
    return text + "end_of_record\n";
}

}  // namespace

std::map<std::string, LineRunCounts> RunCountsByFile(const DebugInfo& info, const InstructionCounts& counts) {
    std::map<std::string, LineRunCounts> files;
    for (const LineRecord& record : info.lines) {
        std::uint64_t& count = files[record.file][record.line];
        count = std::max(count, counts.starts[record.address]);
    }
    return files;
}

std::string LcovTracefile(const DebugInfo& info, const InstructionCounts& counts,
                          const std::filesystem::path& sourceFolder, const std::string& testName) {
    std::string text;
    for (const auto& [file, coverage] : CoverageByFile(info, counts))
        text += "TN:" + testName + "\n" + FileRecord(SourcePath(file, sourceFolder), coverage);
    return text;
}

std::string ImageCoverage(const DebugInfo& info, const std::filesystem::path& image) {
    return LcovTracefile(info, Counts(), std::filesystem::absolute(image).parent_path(), image.stem().string());
}

void RefuseCoverageOverInputs(const std::filesystem::path& target, const std::filesystem::path& image) {
    for (const std::filesystem::path& input : {image, debug_info::DebugFilePathFor(image)})
        if (SameFile(target, input))
            throw OutputFileError(
                CannotWriteMessage(coverageFileKind, target, "it is the same file as \"" + input.string() + "\""));
}

void WriteCoverageFile(const std::filesystem::path& target, const std::filesystem::path& image,
                       const DebugInfo& info) {
    RefuseCoverageOverInputs(target, image);
    const std::string tracefile = ImageCoverage(info, image);
    ReplacingFile file(target, coverageFileKind);
    file.Write(std::span(reinterpret_cast<const std::uint8_t*>(tracefile.data()), tracefile.size()));
    file.Commit();
}

}  // namespace vardek
