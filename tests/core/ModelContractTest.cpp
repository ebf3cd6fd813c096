// The contract each network file must meet: the README's table of it, and what the check refuses.

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/networks/ModelContract.h"

using namespace harmolade;

namespace {

// One tensor as five texts, so a README row and a row built from the code compare cell by cell.
// Wording and spelling count, including how a shape is written.
struct ContractRow {
    std::string file, tensor, name, type, shape;
    bool operator==(const ContractRow&) const = default;
};

// GoogleTest prints rows through this operator when the two tables differ.
std::ostream& operator<<(std::ostream& out, const ContractRow& row) {
    return out << row.file << " | " << row.tensor << " | " << row.name << " | " << row.type << " | " << row.shape;
}

// Strips spaces and then one pair of enclosing backticks, so a cell holding `spect` in code style
// compares equal to the bare name. A cell of nothing but spaces becomes empty, and a single
// backtick is kept because a pair needs two characters.
std::string trimmedCell(std::string cell) {
    const auto first = cell.find_first_not_of(' ');
    const auto last = cell.find_last_not_of(' ');
    cell = first == std::string::npos ? std::string() : cell.substr(first, last - first + 1);
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') cell = cell.substr(1, cell.size() - 2);
    return cell;
}

// The rows of the table in the README's "Network models" section, without its heading and rule.
std::vector<ContractRow> readmeContractRows() {
    // A file that cannot be opened yields no rows, which the test reports through its check for an
    // empty table.
    std::ifstream in(std::string(HARMOLADE_SOURCE_DIR) + "/README.md");
    std::vector<ContractRow> rows;
    bool inSection = false;
    int tableLine = 0;
    for (std::string line; std::getline(in, line);) {
        // Every second-level heading decides anew whether the section is open, so the next one
        // closes it. A third-level heading does not start with "## " and leaves the section open.
        if (line.starts_with("## ")) inSection = line == "## Network models";
        if (!inSection || !line.starts_with("|")) continue;
        // The counter skips the heading and the rule once and is not reset, so the section is
        // expected to hold a single table.
        if (tableLine++ < 2) continue;
        std::vector<std::string> cells;
        // Dropping the leading bar avoids an empty first cell. The closing bar ends the last cell
        // without adding another.
        std::stringstream cellsText(line.substr(1));
        for (std::string cell; std::getline(cellsText, cell, '|');) cells.push_back(trimmedCell(cell));
        // A short row is recorded as a failure but reading goes on, so the size check below is
        // still needed before the cells are indexed. Cells after the fifth are not compared.
        EXPECT_GE(cells.size(), 6u) << line;
        if (cells.size() >= 5) rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4]});
    }
    return rows;
}

// Builds the rows the README should have. The order is part of the comparison: contracts as all()
// lists them, inputs before outputs, and tensors in their order within each list.
std::vector<ContractRow> contractRows() {
    std::vector<ContractRow> rows;
    for (const ModelContract& contract : modelContracts::all()) {
        for (const auto& [kind, tensors] : {std::pair{"input", &contract.inputs}, std::pair{"output", &contract.outputs}}) {
            for (std::size_t i = 0; i < tensors->size(); ++i) {
                const TensorContract& tensor = (*tensors)[i];
                // A tensor without a name in the contract is known by its position, so index 0
                // reads "first, any name".
                const std::string name = tensor.name.empty() ? std::string(i == 0 ? "first" : "second") + ", any name"
                                                             : tensor.name;
                rows.push_back({contract.file, kind, name, "float32", modelContracts::shapeText(tensor.shape)});
            }
        }
    }
    return rows;
}

// The true is the flag for 32-bit float elements; the case with a 64-bit input sets it to false.
TensorSignature floatTensor(std::string name, std::vector<std::int64_t> shape) {
    return {std::move(name), true, std::move(shape)};
}

}  // namespace

TEST(ModelContract, TheReadmeTableIsTheContractTheWrappersCheck) {
    const auto readme = readmeContractRows();
    ASSERT_FALSE(readme.empty()) << "no table under \"## Network models\" in README.md";
    EXPECT_EQ(readme, contractRows());
}

TEST(ModelContract, WhatDoesNotFitIsNamed) {
    const auto& beat = modelContracts::beat();
    const auto& chord = modelContracts::chord();
    const auto six = modelContracts::separation(HTDemucsConfiguration::sixStems());
    const std::vector beatOutputs{floatTensor("beat", {1, 1500}), floatTensor("downbeat", {1, 1500})};
    const std::vector separationInputs{floatTensor("mix", {1, 2, 343980}), floatTensor("spec", {1, 4, 2048, 336})};
    const std::vector separationOutputs{floatTensor("a", {1, 6, 4, 2048, 336}), floatTensor("b", {1, 6, 2, 343980})};
    struct Case {
        const char* name;
        // Held by reference, so the contract must outlive the case. That is why the separation
        // contract, which is built for a configuration, is kept in a local variable above.
        const ModelContract& contract;
        std::vector<TensorSignature> inputs, outputs;
        std::optional<std::string> misfit;
    };
    // A dimension of -1 in a file is open and fits whatever the contract asks; it prints as "?" in
    // a message. An extra output is tolerated, but an extra input is refused because nothing would
    // fill it. The 64-bit case lists no outputs and still expects the input's message, so inputs
    // are reported first. Separation tensors are matched by position, which makes their number and
    // order matter instead of their names.
    const Case cases[] = {
        {"the beat network as specified", beat, {floatTensor("spect", {1, 1500, 128})}, beatOutputs, std::nullopt},
        {"open dimensions fit any length", beat, {floatTensor("spect", {-1, -1, 128})},
         {floatTensor("beat", {-1, -1}), floatTensor("downbeat", {-1, -1}), floatTensor("extra", {7})}, std::nullopt},
        {"too few mel bands", beat, {floatTensor("spect", {1, 1500, 64})}, beatOutputs,
         "input \"spect\" has shape [1, 1500, 64], not [1, 1500, 128]"},
        {"a missing rank", beat, {floatTensor("spect", {1500, 128})}, beatOutputs,
         "input \"spect\" has shape [1500, 128], not [1, 1500, 128]"},
        {"an input of another name", beat, {floatTensor("mel", {1, 1500, 128})}, beatOutputs,
         "it has no input \"spect\""},
        {"an input the application does not feed", beat,
         {floatTensor("spect", {1, 1500, 128}), floatTensor("state", {1, 16})}, beatOutputs,
         "its input \"state\" is not one the application feeds"},
        {"no downbeat", beat, {floatTensor("spect", {1, 1500, 128})}, {floatTensor("beat", {1, 1500})},
         "it has no output \"downbeat\""},
        {"a 64-bit input", chord, {{"cqt", false, {1, -1, 252}}}, {}, "input \"cqt\" is not 32-bit float"},
        {"a chord head of another size", chord, {floatTensor("cqt", {1, -1, 252})},
         {floatTensor("triad", {1, -1, 25})}, "output \"triad\" has shape [1, ?, 25], not [1, frames, 73]"},
        {"the separation network under any names", six, separationInputs, separationOutputs, std::nullopt},
        {"one separation input", six, {separationInputs[0]}, separationOutputs, "it has 1 input, not 2"},
        {"three separation inputs", six, {separationInputs[0], separationInputs[1], floatTensor("c", {1})},
         separationOutputs, "it has 3 inputs, not 2"},
        {"a four-source file for six sources", six, separationInputs,
         {floatTensor("a", {1, 4, 4, 2048, 336}), floatTensor("b", {1, 4, 2, 343980})},
         "first output \"a\" has shape [1, 4, 4, 2048, 336], not [1, 6, 4, 2048, 336]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modelContracts::misfit(c.contract, c.inputs, c.outputs), c.misfit);
    }
}
