// "Inhalt prüfen" of the main window: the bytes of the pairs that the trees leave out as
// equal, in the folders shown open, or in the whole pair while every folder is closed; a pair
// of the same time but another size differs without being read.
#include <algorithm>

#include "app/BusyCursor.h"
#include "app/StatusText.h"
#include "app/qelmainfrm.h"
#include "compare/ContentDifferences.h"
#include "compare/DirDatColl.h"
#include "compare/ExpandErrors.h"
#include "compare/PairWalk.h"
#include "compare/TddNode.h"
#include "compare/WindowScanSettings.h"
#include "fileops/ContentCheck.h"
#include "fileops/dlgProgress.h"
#include "platform/Intl.h"
#include "settings/OptionClass.h"

namespace {

const char* const rs_check_content = N_("Inhalt prüfen");

struct CheckedPair {
    std::string left, right;
    TDateTime leftTime, rightTime;
    int64_t size;
    std::string rel;
    bool sizeDiffers;
};

// Takes a compared row pair that the check reads (called equal, never two links) or counts as
// differing without reading it.
void TakePair(const TddItem& a, const TddItem& b, std::vector<CheckedPair>& out)
{
    const bool sizeDiffers = DiffersBySize(a, b);
    if (sizeDiffers || IsContentCheckPair(a))
        out.push_back({a.ddAllPath(), b.ddAllPath(), a.ddDatum(), b.ddDatum(), a.ddGroesse(),
                       a.ddRelPath() + a.ddDatName(), sizeDiffers});
}

// The pairs of one folder pair that the check takes. A folder that cannot be read was named
// when it was opened; it gives nothing here.
void CollectPairs(std::string leftFolder, std::string rightFolder, std::vector<CheckedPair>& out)
{
    TddCollection left, right;
    try {
        ScanReadableSides(left, leftFolder, WindowScanSettings(true), right, rightFolder, WindowScanSettings(false));
    } catch (const std::exception&) {
        return;
    }
    CompareSides(left, right);
    const int n = std::min(left.Count(), right.Count());
    for (int i = 0; i < n; ++i)
        TakePair(left[i], right[i], out);
}

// Raised from the walk's callbacks to end it on Cancel.
struct WalkCancelled {};

// The pairs of the whole pair, every folder gone through as "suchen" opens them; a folder
// pair below the roots that cannot be read goes to errors, as "suchen" collects it. Events
// run meanwhile; Cancel ends the walk (WalkCancelled). Roots that cannot be read, or a bad
// filter, raise their message.
void CollectWholePair(TProgressView& view, std::vector<CheckedPair>& out, TExpandErrors& errors)
{
    PairWalkSettings settings;
    settings.LeftRoot = Options->aktLinks();
    settings.RightRoot = Options->aktRechts();
    settings.Filter = Options->aktFilter();
    settings.AllowHidden = Options->AllowHidden;
    const auto take = [&](const TddItem& a, const TddItem& b) {
        TakePair(a, b, out);
        if (!a.IsPlaceholder())
            view.ShowPath(a.ddAllPath());
        view.ProcessEvents();
        if (ProgressCancelled.Requested())
            throw WalkCancelled();
    };
    WalkFolderPair(
        settings, take, [&](const std::string& message) { errors.Note(message); }, take);
}

} // namespace

void TqelMain::bbt_VerifyClick()
{
    if (FileOpBusy || FindProgress || Options->aktLinks().empty())
        return;
    // The top level, and every folder pair on both sides that is shown open, or that was
    // opened and showed nothing (everything in it equal). With none of them the check would
    // leave out every folder: it takes the whole pair instead.
    std::vector<std::pair<std::string, std::string>> folders{{Options->aktLinks(), Options->aktRechts()}};
    trv_Links.ForEach([&](TddNode* n) {
        const TddNode* partner = n->ndPartner;
        if (n->ndItemTyp == TVerzeichnis && n->ndLoaded && !n->IsPlaceholder() && !partner->IsPlaceholder() &&
            (trv_Links.Expanded(n) || n->ndChildren.empty()) && trv_Links.Visible(n))
            folders.emplace_back(n->OwnPath(), partner->OwnPath());
    });
    const bool wholePair = folders.size() == 1;
    if (!BeginFileOp())
        return;
    // Every pair is read again: what an earlier check found may have been put right.
    ForgetContentDifferences();
    DisablePanelsAndRecordRectangle();
    TProgressDialog& view = TheProgressDialog();
    ProgressCancelled.Reset();
    view.StartOperation(_(rs_check_content));

    std::vector<CheckedPair> pairs;
    TExpandErrors folderErrors;
    ContentSummary summary;
    std::string failure;
    try {
        BusyCursor busy(*this);
        if (wholePair) {
            CollectWholePair(view, pairs, folderErrors);
        } else {
            FilterExprScope filter(Options->aktFilter());
            for (const auto& [left, right] : folders) {
                view.ProcessEvents();
                if (ProgressCancelled.Requested())
                    throw WalkCancelled();
                CollectPairs(left, right, pairs);
            }
        }
    } catch (const WalkCancelled&) {
        summary.Cancelled = true;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (summary.Cancelled || !failure.empty())
        pairs.clear();

    std::vector<ContentPair> list;
    list.reserve(pairs.size());
    for (const CheckedPair& p : pairs) {
        // A pair that is not read counts no bytes.
        const auto size = p.sizeDiffers ? 0 : static_cast<std::uint64_t>(std::max<int64_t>(p.size, 0));
        list.push_back({p.left, p.right, size, p.sizeDiffers});
    }
    const std::vector<std::size_t> from = SortForDisk(list);
    ErrorBoxMessages boxes;
    const OperationContext context{ProgressCancelled, view, boxes, {}};
    std::vector<std::pair<std::size_t, ContentOutcome>> found;
    if (!summary.Cancelled && failure.empty()) {
        try {
            summary = CompareContents(list, context, {}, [&](std::size_t i, const ContentOutcome& o) {
                if (o.Result != ContentResult::Equal)
                    found.emplace_back(from[i], o);
            });
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    view.EndOperation();
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ContentProblem> problems;
    for (const auto& [index, outcome] : found) {
        const CheckedPair& p = pairs[index];
        // A pair of another size shows red without the note.
        if (outcome.Result == ContentResult::Differ && !p.sizeDiffers)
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
    // What the counts leave out, as "suchen" names it.
    if (!folderErrors.Empty())
        Options->ErrorBox(folderErrors.Text());
}
