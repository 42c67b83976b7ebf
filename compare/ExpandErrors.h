// Folders that could not be read while a find button opens every folder pair: each pair is
// tried once, and the user gets one error box at the end instead of one per folder. A pair of
// which one side could be read opens with that side; its failure is only named.
#pragma once
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

struct TddNode;

class TExpandErrors {
public:
    // How many failures the box names; the rest are counted.
    static constexpr std::size_t kShown = 10;

    // Whether opening the pair of this left row failed before.
    bool Failed(const TddNode* LeftRow) const { return FRows.count(LeftRow) != 0; }
    // Notes a failed pair with its error message (a heading, a line feed and the detail).
    void Add(const TddNode* LeftRow, const std::string& Message);
    // Notes a failure that did not keep its pair closed (one side could be read).
    void Note(const std::string& Message) { FMessages.push_back(Message); }
    bool Empty() const { return FMessages.empty(); }
    std::size_t Count() const { return FMessages.size(); }
    // The box text: the first message's heading once, the details of the first kShown
    // failures line by line, then how many more there were.
    std::string Text() const;

private:
    std::unordered_set<const TddNode*> FRows;
    std::vector<std::string> FMessages;
};
