#include "fileops/dlgProgress.h"

#include <cstdio>
#include <exception>
#include <memory>

#include <gdk/gdkkeysyms.h>
#include <gtkmm/main.h>
#include <gtkmm/stock.h>

#include "app/DisplayText.h"
#include "app/EventPasses.h"
#include "app/ImageLists.h"
#include "app/qelmainfrm.h"
#include "platform/Intl.h"
#include "platform/Jobs.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

TProgressDialog* ProgressDialog = nullptr;

CancelToken ProgressCancelled;

void SetCancelFlag(bool)
{
    ProgressCancelled.Cancel();
}

namespace {

constexpr int kDesignWidth = 505;
constexpr int kDesignHeight = 200;
constexpr int kButtonsHeight = 50;

double Seconds(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A wrapping label of fixed size in `box`: wide enough for the designed width, as high as
// designed; a longer text is cut at the box's edge.
void FixLabel(Gtk::EventBox& box, Gtk::Label& label, int width, int height, double scale)
{
    label.set_alignment(0.0, 0.0);
    label.set_line_wrap(true);
    label.set_size_request(static_cast<int>(width * scale), -1);
    box.add(label);
    box.set_size_request(static_cast<int>(width * scale), static_cast<int>(height * scale));
    // A new text is laid out within the box, not by the whole dialog.
    box.set_resize_mode(Gtk::RESIZE_QUEUE);
}

} // namespace

TProgressDialog::TProgressDialog()
    : lay_Form(kDesignWidth, kDesignHeight),
      pan_Message(kDesignWidth, kDesignHeight - kButtonsHeight),
      lay_Buttons(kDesignWidth - 4, kButtonsHeight - 4),
      bbt_Cancel(Gtk::Stock::CANCEL)
{
    set_name("ProgressDialog");
    // Replaced whenever the dialog is shown.
    set_title("ProgressDialog");
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    set_resizable(false);
    set_deletable(false);
    set_skip_taskbar_hint(true);
    const double scale = DesignScale();
    // A window that cannot be resized takes its size request, not a default size.
    set_size_request(static_cast<int>(kDesignWidth * scale), static_cast<int>(kDesignHeight * scale));

    add(lay_Form);
    lay_Form.PutAligned(pan_Buttons, Align::Bottom, kButtonsHeight);
    lay_Form.PutAligned(pan_Message, Align::Client);

    ico_Progress.set(MakeProgramPicture(56, 51));
    pan_Message.Put(ico_Progress, 8, 16, 56, 56);
    lab_Funktion.set_text(_("Kopiere"));
    lab_Funktion.set_alignment(0.0, 0.0);
    pan_Message.Put(lab_Funktion, 85, 11, -1, 19, akLeft | akTop, true);
    lab_Quelle.set_text(_("zu kopierende Datei"));
    // Three lines of a path.
    FixLabel(box_Quelle, lab_Quelle, 405, 54, scale);
    // Paths have few blanks: break them anywhere rather than run out of the dialog.
    lab_Quelle.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    pan_Message.Put(box_Quelle, 85, 32, 405, 54, akLeft | akTop | akRight);
    pan_Message.Put(prb_Fortschritt, 85, 90, 405, 18, akLeft | akTop | akRight);
    // Two lines of figures.
    FixLabel(box_Zahlen, lab_Zahlen, 405, 34, scale);
    pan_Message.Put(box_Zahlen, 85, 112, 405, 34, akLeft | akTop | akRight);

    pan_Buttons.set_shadow_type(Gtk::SHADOW_IN);
    pan_Buttons.add(lay_Buttons);
    lay_Buttons.Put(bbt_Cancel, 389 - 2, 11 - 2, 107, 30, akRight | akBottom);
    bbt_Cancel.signal_clicked().connect(sigc::mem_fun(*this, &TProgressDialog::bbt_CancelClick));

    lay_Form.set_focus_chain(std::vector<Gtk::Widget*>{&pan_Message, &pan_Buttons});
    lay_Form.show_all();
}

void TProgressDialog::SetQuellText(const std::string& value)
{
    if (value == FQuellText)
        return;
    FQuellText = value;
    lab_Quelle.set_text(DisplayText(value));
}

void TProgressDialog::SetFunktionText(const std::string& value)
{
    if (value == FFunktionText)
        return;
    FFunktionText = value;
    lab_Funktion.set_text(DisplayText(value));
}

void TProgressDialog::Placement(int mwLeft, int mwTop, int mwWidth, int mwHeight, int width,
                                int height, int& left, int& top)
{
    // C++ division truncates toward zero, as the placement wants for a negative difference.
    top = (mwHeight - height) / 2 + mwTop;
    left = (mwWidth - width) / 2 + mwLeft;
}

void TProgressDialog::FormShow()
{
    set_title(FormatText(_("%s — Fortschritt"), Options->ProgShrtName()));
    int width = 0, height = 0;
    get_size(width, height);
    int left = 0, top = 0;
    Placement(Options->mwLeft, Options->mwTop, Options->mwWidth, Options->mwHeight, width, height,
              left, top);
    move(left, top);
}

void TProgressDialog::on_show()
{
    FormShow();
    Gtk::Window::on_show();
}

void TProgressDialog::on_realize()
{
    Gtk::Window::on_realize();
    // Only the title and the border: Cancel is the one way to end an operation from here.
    get_window()->set_decorations(Gdk::DECOR_BORDER | Gdk::DECOR_TITLE);
    get_window()->set_functions(Gdk::FUNC_MOVE);
}

bool TProgressDialog::on_key_press_event(GdkEventKey* event)
{
    if (event->keyval == GDK_Escape) {
        bbt_CancelClick();
        return true;
    }
    return Gtk::Window::on_key_press_event(event);
}

bool TProgressDialog::on_delete_event(GdkEventAny*)
{
    return true; // no closing by the window manager while a list is worked on
}

void TProgressDialog::bbt_CancelClick()
{
    if (!bbt_Cancel.is_sensitive())
        return; // the flush onto the medium ends by itself
    if (OnReturnCancel)
        OnReturnCancel(true);
    FStopping = true;
    bbt_Cancel.set_sensitive(false);
    SetFunktionText(StoppingText());
}

void TProgressDialog::StartOperation(const std::string& funktionText)
{
    SetFunktionText(funktionText);
    OnReturnCancel = SetCancelFlag;
    FFigures.Start(Seconds(std::chrono::steady_clock::now()));
    FFiguresChanged = true;
    FLastEvents = {}; // the first file is shown at once
    FStopping = false;
    bbt_Cancel.set_sensitive(true);
    ShowStored();
    // Above the main window, on its monitor, without blocking it.
    if (qelMain)
        set_transient_for(*qelMain);
    show();
}

void TProgressDialog::ShowPath(const std::string& path)
{
    FStoredPath = path;
}

void TProgressDialog::ShowFigures(std::size_t filesDone, std::size_t filesTotal, std::uint64_t workDone,
                                  std::uint64_t workTotal)
{
    FFigures.Update(filesDone, filesTotal, workDone, workTotal, Seconds(std::chrono::steady_clock::now()));
    FFiguresChanged = true;
}

void TProgressDialog::ShowStored()
{
    SetQuellText(FStoredPath);
    if (!FFiguresChanged)
        return;
    FFiguresChanged = false;
    prb_Fortschritt.set_fraction(FFigures.Fraction());
    const std::string figures = FFigures.Text(LocaleSeparators::Current());
    if (figures != lab_Zahlen.get_text())
        lab_Zahlen.set_text(figures);
}

void TProgressDialog::ProcessEvents()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastEvents < kEventsInterval) {
        // Between repaints the bus and the input get their answers, from the dialog as it
        // stands: a Cancel seen then finishes the file that it shows.
        if (now - FLastAnswers >= kAnswerInterval) {
            AnswerPendingEvents([this] { ShowStored(); });
            FLastAnswers = std::chrono::steady_clock::now();
        }
        return;
    }
    ShowStored();
    RunPendingEvents();
    FLastEvents = FLastAnswers = std::chrono::steady_clock::now();
}

void TProgressDialog::RunBlocking(const std::string& funktionText, const std::function<void()>& work)
{
    const std::string operation = FFunktionText;
    SetFunktionText(FStopping ? StoppingText() : funktionText);
    FStoredPath.clear();
    bbt_Cancel.set_sensitive(false);

    std::exception_ptr failure;
    std::unique_ptr<JobThread> worker = JobThread::Start();
    if (worker) {
        worker->Post(work);
        // Waiting first: a flush done within one interval never paints, so the dialog does not
        // flicker between groups of files.
        auto lastPass = std::chrono::steady_clock::now();
        while (!worker->DoneWithin(kAnswerInterval)) {
            if (std::chrono::steady_clock::now() - lastPass < kEventsInterval) {
                AnswerPendingEvents([this] { ShowStored(); });
                continue;
            }
            ShowStored();
            RunPendingEvents();
            lastPass = std::chrono::steady_clock::now();
        }
        failure = worker->Wait();
    } else {
        // No thread to be had: the work is done here, the dialog standing still meanwhile.
        ShowStored();
        RunPendingEvents();
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    FLastEvents = std::chrono::steady_clock::now();

    bbt_Cancel.set_sensitive(!FStopping);
    SetFunktionText(FStopping ? StoppingText() : operation);
    if (failure)
        std::rethrow_exception(failure);
}

void TProgressDialog::EndOperation()
{
    FStopping = false;
    hide();
}

TProgressDialog& TheProgressDialog()
{
    if (!ProgressDialog)
        ProgressDialog = new TProgressDialog;
    return *ProgressDialog;
}
