// "Inhalt prüfen" of the main window: the bytes of the pairs that the trees leave out as
// equal, in the folders shown open.
#include <algorithm>

#include "app/BusyCursor.h"
#include "app/StatusText.h"
#include "app/qelmainfrm.h"
#include "compare/ContentDifferences.h"
#include "compare/DirDatColl.h"
#include "compare/TddNode.h"
#include "fileops/ContentCheck.h"
#include "fileops/dlgProgress.h"
#include "platform/Intl.h"
#include "settings/OptionClass.h"

namespace {

const char* const rs_check_content = N_("Inhalt prüfen");

struct EqualPair {
    std::string left, right;
    TDateTime leftTime, rightTime;
    int64_t size;
    std::string rel;
};

// The pairs of one folder pair that the comparison calls equal now (never two links). A
// folder that cannot be read was named when it was opened; it gives nothing here.
void CollectEqualPairs(std::string leftFolder, std::string rightFolder, std::vector<EqualPair>& out)
{
    TddCollection left, right;
    try {
        ScanReadableSides(left, leftFolder, right, rightFolder);
    } catch (const std::exception&) {
        return;
    }
    CompareSides(left, right);
    const int n = std::min(left.Count(), right.Count());
    for (int i = 0; i < n; ++i) {
        const TddItem& a = left[i];
        const TddItem& b = right[i];
        if (!IsContentCheckPair(a))
            continue;
        out.push_back({a.ddAllPath(), b.ddAllPath(), a.ddDatum(), b.ddDatum(), a.ddGroesse(),
                       a.ddRelPath() + a.ddDatName()});
    }
}

} // namespace

void TqelMain::bbt_VerifyClick()
{
    if (FileOpBusy || FindProgress || Options->aktLinks().empty())
        return;
    // The top level, and every folder pair on both sides that is shown open, or that was
    // opened and showed nothing (everything in it equal).
    std::vector<std::pair<std::string, std::string>> folders{{Options->aktLinks(), Options->aktRechts()}};
    trv_Links.ForEach([&](TddNode* n) {
        const TddNode* partner = n->ndPartner;
        if (n->ndItemTyp == TVerzeichnis && n->ndLoaded && !n->IsPlaceholder() && !partner->IsPlaceholder() &&
            (trv_Links.Expanded(n) || n->ndChildren.empty()) && trv_Links.Visible(n))
            folders.emplace_back(n->OwnPath(), partner->OwnPath());
    });
    if (!BeginFileOp())
        return;
    // Every pair is read again: what an earlier check found may have been put right.
    ForgetContentDifferences();
    std::vector<EqualPair> pairs;
    {
        BusyCursor busy(*this);
        FilterExprScope filter(Options->aktFilter());
        for (const auto& [left, right] : folders)
            CollectEqualPairs(left, right, pairs);
    }

    std::vector<ContentPair> list;
    list.reserve(pairs.size());
    std::uint64_t totalBytes = 0;
    for (const EqualPair& p : pairs) {
        list.push_back({p.left, p.right, static_cast<std::uint64_t>(std::max<int64_t>(p.size, 0))});
        totalBytes += list.back().Size;
    }
    const std::vector<std::size_t> from = SortForDisk(list);

    DisablePanelsAndRecordRectangle();
    TProgressDialog& view = TheProgressDialog();
    ProgressCancelled.Reset();
    view.StartOperation(_(rs_check_content));
    const std::size_t n = list.size();
    std::size_t shownPair = 0;
    if (n > 0)
        view.ShowPath(list[0].Left);
    ContentCheckSettings settings;
    settings.Cancel = &ProgressCancelled;
    settings.OnProgress = [&](std::size_t done, std::uint64_t bytes) {
        if (done != shownPair && done < n) {
            shownPair = done;
            view.ShowPath(list[done].Left);
        }
        // Work as the copy counts it, so that the dialog shows files and bytes.
        view.ShowFigures(done, n, bytes + kCopyWorkPerFile * done, totalBytes + kCopyWorkPerFile * n);
        view.ProcessEvents();
    };
    std::vector<std::pair<std::size_t, ContentOutcome>> found;
    ContentSummary summary;
    std::string failure;
    try {
        summary = CompareContents(list, settings, [&](std::size_t i, const ContentOutcome& o) {
            if (o.Result != ContentResult::Equal)
                found.emplace_back(from[i], o);
        });
    } catch (const std::exception& e) {
        failure = e.what();
    }
    view.EndOperation();
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ContentProblem> problems;
    for (const auto& [index, outcome] : found) {
        const EqualPair& p = pairs[index];
        if (outcome.Result == ContentResult::Differ)
            NoteContentDifference(p.left, p.leftTime, p.right, p.rightTime, p.size);
        problems.push_back({p.rel, outcome});
    }
    EnablePanels(true);
    if (EndFileOp())
        return;
    // The pairs that differ show red, and those an earlier check named no longer, once the
    // folders are read again; the folders that hold one open, also those that showed nothing
    // before.
    TTreePlace place = SaveTreePlace();
    for (const auto& [index, outcome] : found) {
        const std::string& rel = pairs[index].rel;
        for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
            place.Open.insert(rel.substr(0, slash));
    }
    bbt_RefreshClick();
    RestoreTreePlace(place);
    if (!failure.empty()) {
        Options->ErrorBox(failure);
        return;
    }
    // The counts stay under the trees once the box is gone, as a file command's result does.
    ShowStatus(ContentCheckStatusText(summary));
    Options->InfoBox(ContentCheckResultText(summary, problems));
}
