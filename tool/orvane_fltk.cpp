// orvane_fltk.cpp — the cockpit view editor's window on X11, built with FLTK: the
// controls of the layout table, the values line printed onto the window, and the
// four click events over the window-level values. All file work is in
// orvane_files; a failure shows its message in an error box and ends the program,
// a click that wrote nothing says so in a message box. --help and a wrong command
// line are answered on the terminal, without a window.

#include <FL/Fl.H>
#include <FL/Fl_BMP_Image.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvane_files.h"
#include "orvane_layout.h"

// state: the window-level values and the window's printed text
namespace {
CockpitValues values;
std::string printed;            // empty after the window is cleared

Fl_Double_Window* window = nullptr;
Fl_Input* xin = nullptr;
Fl_Input* yin = nullptr;
Fl_Input* ptch = nullptr;
Fl_Box* picture = nullptr;
Fl_BMP_Image* panelImage = nullptr;
Fl_Image* shownImage = nullptr; // the picture at the size it is shown
EyeMarks marks;                 // the eye point and the horizon over the picture
Fl_Box* marksNote = nullptr;    // the line under the picture that says where they come from

constexpr int kInputMargin = 8;     // room for the cursor beside a centred text

[[noreturn]] void Fail(const std::string& message);
void Report(Applied applied, const char* file, const std::string& message);
void LoadPicture();
void ShowValues();
void ShowMarks();
void FillBoxes(const CockpitValues& before, bool eyeApplied, bool pitchApplied);
void BuildWindow();
}  // namespace


// ---- entry points: the window's load and the four click events ----

int main(int argc, char** argv) {
    std::string folder, error;
    switch (ReadCommandLine(argc, argv, folder, error)) {
    case Start::Help:
        std::fputs(kUsage, stdout);
        return EXIT_SUCCESS;
    case Start::Wrong:
        std::fprintf(stderr, "%s", error.c_str());
        return kWrongCommandLine;
    case Start::Open:
        break;
    }
    BuildWindow();
    if (!EnterTrainFolder(folder, error)) Fail(error);
    // The window's load: the picture, then the current values, silently.
    LoadPicture();
    if (!ReadCurrentValues(values, error)) Fail(error);
    ShowMarks();
    // The boxes start with the values the files hold.
    FillBoxes(values, true, true);
    window->show();
    return Fl::run();
}


namespace {

void ExitClicked(Fl_Widget*, void*) {
    window->hide();
}


void Label1Clicked(Fl_Widget*, void*) {
    std::string error;
    const CockpitValues before = values;
    if (!ReadCurrentValues(values, error)) Fail(error);
    FillBoxes(before, false, false);
    ShowValues();
}


void FlichtClicked(Fl_Widget*, void*) {
    std::string message;
    const CockpitValues before = values;
    const Applied applied = ApplyEyePosition(values, xin->value(), yin->value(), message);
    if (applied == Applied::Written) FillBoxes(before, true, false);
    Report(applied, kTrainFile, message);
}


void PitchClicked(Fl_Widget*, void*) {
    std::string message;
    const CockpitValues before = values;
    const Applied applied = ApplyPitch(values, ptch->value(), message);
    if (applied == Applied::Written) FillBoxes(before, false, true);
    Report(applied, kPanelFile, message);
}


// ---- helpers ----

[[noreturn]] void Fail(const std::string& message) {
    fl_message_title(kWindowCaption);
    fl_alert("%s", message.c_str());
    std::exit(EXIT_FAILURE);
}


// A failed apply ends the program; a message of one that wrote nothing, or a note
// on one that wrote, is shown in a box; the values are shown once written.
void Report(Applied applied, const char* file, const std::string& message) {
    if (applied == Applied::Failed) Fail(message);
    if (!message.empty()) {
        const std::string caption = NoticeCaption(applied, file);
        fl_message_title(caption.c_str());
        fl_message("%s", message.c_str());
    }
    if (applied == Applied::Written) ShowValues();
}


void LoadPicture() {
    std::string error;
    if (!CheckPicture(error)) Fail(error);
    auto* fresh = new Fl_BMP_Image(kPictureFile);
    if (fresh->fail() || fresh->w() <= 0 || fresh->h() <= 0) {
        delete fresh;
        Fail(NamingTheFolder(std::string(kPictureFile) +
                             ": cannot show it: it is not a readable BMP picture."));
    }
    delete shownImage;
    shownImage = nullptr;
    delete panelImage;
    panelImage = fresh;
    window->redraw();
}


// The boxes show the values read from the files: each box that was applied, or
// still holds what it was filled with `before`, takes the new value; one the user
// typed into and did not apply keeps the typing.
void FillBoxes(const CockpitValues& before, bool eyeApplied, bool pitchApplied) {
    BoxTexts(values);
    const struct {
        Fl_Input* box;
        const std::string& was;
        const std::string& now;
        bool applied;
    } boxes[] = {{xin, before.boxX, values.boxX, eyeApplied},
                 {yin, before.boxY, values.boxY, eyeApplied},
                 {ptch, before.boxPitch, values.boxPitch, pitchApplied}};
    for (const auto& b : boxes) {
        const std::string text = b.applied ? b.now : FillBox(b.box->value(), b.was, b.now);
        b.box->value(text.c_str());
        b.box->do_callback();   // centres the text
    }
}


// Clears the printed text, prints four empty lines and the values line, and loads
// the picture again.
void ShowValues() {
    printed = ShownLine(values);
    LoadPicture();
    ShowMarks();
    window->redraw();
}


// Where the files put the eye on the picture, read again with the picture.
void ShowMarks() {
    marks = ReadEyeMarks(values, panelImage->w(), panelImage->h());
    // '@' starts a symbol in an FLTK label; "@@" is the character itself.
    std::string label;
    for (char c : marks.note) label += c == '@' ? std::string("@@") : std::string(1, c);
    marksNote->copy_label(label.c_str());
    window->redraw();
}


Fl_Font FontIndex(Typeface f) {
    return static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(f));
}


void RegisterFonts() {
    fl_open_display();      // fonts are measured before the window is shown
    // The first character of an X font name gives its style: ' ' plain, 'B' bold.
    static std::string names[std::size(kFonts)];
    for (size_t i = 0; i < std::size(kFonts); ++i) {
        names[i] = std::string(kFonts[i].bold ? "B" : " ") + kFonts[i].face;
        Fl::set_font(static_cast<Fl_Font>(FL_FREE_FONT + i), names[i].c_str());
    }
}


// The window's background, on which the values line is printed below the controls.
class PrintedText : public Fl_Widget {
public:
    PrintedText(int w, int h) : Fl_Widget(0, 0, w, h) {}

    void draw() override {
        if (printed.empty()) return;
        const FontStyle& f = FontOf(Typeface::Window);
        fl_font(FontIndex(Typeface::Window), f.pixels);
        fl_color(FL_BLACK);
        const int line = fl_height();
        fl_draw(printed.c_str(), x(), y() + kEmptyLinesBeforeValues * line + line - fl_descent());
    }
};


// The picture box: Panel.bmp scaled to fit it (the window can be made larger),
// keeping its proportions, in the top left corner of the box.
class ScaledPicture : public Fl_Box {
public:
    using Fl_Box::Fl_Box;

    void draw() override {
        draw_box();
        if (!panelImage) return;
        const int room = w() - Fl::box_dw(box()), high = h() - Fl::box_dh(box());
        if (room <= 0 || high <= 0) return;
        const double scale = std::min(static_cast<double>(room) / panelImage->w(), static_cast<double>(high) / panelImage->h());
        const int sw = std::max(1, static_cast<int>(panelImage->w() * scale));
        const int sh = std::max(1, static_cast<int>(panelImage->h() * scale));
        if (!shownImage || shownImage->w() != sw || shownImage->h() != sh) {
            delete shownImage;
            shownImage = panelImage->copy(sw, sh);
        }
        const int left = x() + Fl::box_dx(box()), top = y() + Fl::box_dy(box());
        shownImage->draw(left, top);
        if (marks.drawn) DrawMarks(left, top, sw, sh, scale);
    }

private:
    // The horizon across the picture and a cross at the eye point, scaled with it
    // and kept within it.
    static void DrawMarks(int left, int top, int sw, int sh, double scale) {
        const int ex = left + static_cast<int>(std::lround(std::clamp(marks.x * scale, -1e6, 1e6)));
        const int ey = top + static_cast<int>(std::lround(std::clamp(marks.y * scale, -1e6, 1e6)));
        fl_push_clip(left, top, sw, sh);
        fl_color(fl_rgb_color(kMarkColour[0], kMarkColour[1], kMarkColour[2]));
        fl_line_style(FL_SOLID, 1);
        fl_line(left, ey, left + sw - 1, ey);
        fl_line_style(FL_SOLID, kMarkLineWidth);
        fl_line(ex - kMarkArm, ey - kMarkArm, ex + kMarkArm, ey + kMarkArm);
        fl_line(ex - kMarkArm, ey + kMarkArm, ex + kMarkArm, ey - kMarkArm);
        fl_line_style(0);
        fl_pop_clip();
    }
};


// A label: its caption fills the whole of it, as drawn by the form it copies
// (FLTK's own boxes keep 3 pixels free at the sides). One with a callback answers
// a click (press and release on it).
class Label : public Fl_Box {
public:
    using Fl_Box::Fl_Box;

    void draw() override {
        draw_box();
        draw_label(x(), y(), w(), h(), align());
    }

    int handle(int event) override {
        if (!callback() || callback() == default_callback) return Fl_Box::handle(event);
        if (event == FL_PUSH) return 1;
        if (event == FL_RELEASE) {
            if (Fl::event_inside(this)) do_callback();
            return 1;
        }
        return Fl_Box::handle(event);
    }
};


// A text box whose text stands centred: a white frame with the input inside,
// narrowed to its text and kept in the middle. A click beside the text puts the
// cursor at its end.
class CentredTextBox : public Fl_Group {
public:
    CentredTextBox(int x, int y, int w, int h, const char* text) : Fl_Group(x, y, w, h) {
        box(FL_DOWN_BOX);
        color(FL_WHITE);
        input_ = new Fl_Input(x + Fl::box_dx(box()), y + Fl::box_dy(box()), w - Fl::box_dw(box()),
                              h - Fl::box_dh(box()));
        input_->box(FL_FLAT_BOX);
        input_->color(FL_WHITE);
        input_->when(FL_WHEN_CHANGED);
        input_->callback([](Fl_Widget*, void* self) { static_cast<CentredTextBox*>(self)->Centre(); },
                         this);
        input_->value(text);
        end();
    }

    Fl_Input* input() { return input_; }

    void Centre() {
        fl_font(input_->textfont(), input_->textsize());
        const int inner = w() - Fl::box_dw(box());
        const int wanted = static_cast<int>(fl_width(input_->value())) + 2 * kInputMargin;
        const int width = std::min(inner, wanted);
        input_->resize(x() + Fl::box_dx(box()) + (inner - width) / 2, input_->y(), width,
                       input_->h());
        redraw();
    }

    int handle(int event) override {
        if (Fl_Group::handle(event)) return 1;
        if (event != FL_PUSH) return 0;
        input_->take_focus();
        input_->position(input_->size());
        return 1;
    }

private:
    Fl_Input* input_;
};


void StyleLabel(Label* label, const ControlLayout& c) {
    const FontStyle& f = FontOf(c.font);
    label->box(FL_FLAT_BOX);
    label->color(c.cyan ? fl_rgb_color(kCyan[0], kCyan[1], kCyan[2]) : FL_BACKGROUND_COLOR);
    label->labelfont(FontIndex(c.font));
    label->labelsize(f.pixels);
    label->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP |
                 (c.centred || c.autoSize ? FL_ALIGN_TOP : FL_ALIGN_TOP_LEFT));
    int w = c.autoSize ? 0 : label->w(), h = 0;
    fl_font(label->labelfont(), label->labelsize());
    fl_measure(c.caption, w, h, 0);
    // A label wraps its caption within its width and is made tall enough for all of it.
    if (c.autoSize) label->size(w, h);
    else label->size(label->w(), std::max(label->h(), h));
}


void BuildWindow() {
    RegisterFonts();
    window = new Fl_Double_Window(Pixels(kWindowWidthTwips), Pixels(kWindowHeightTwips),
                                  kWindowCaption);
    window->color(fl_rgb_color(kCyan[0], kCyan[1], kCyan[2]));
    window->callback([](Fl_Widget* w, void*) {
        // Escape does not close the window; its close box and Exit do.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        w->hide();
    });
    new PrintedText(window->w(), window->h());

    Fl_Callback* clicks[kControlCount] = {};
    clicks[Exit] = ExitClicked;
    clicks[Label1] = Label1Clicked;
    clicks[Flicht] = FlichtClicked;
    clicks[Pitch] = PitchClicked;
    Fl_Input** inputs[kControlCount] = {};
    int below = 0;     // the bottom of the lowest label: the picture starts below it
    inputs[Xin] = &xin;
    inputs[Yin] = &yin;
    inputs[Ptch] = &ptch;

    for (int i = 0; i < kControlCount; ++i) {
        const ControlLayout& c = kControls[i];
        const int x = Pixels(c.left), y = Pixels(c.top), w = Pixels(c.width), h = Pixels(c.height);
        switch (c.kind) {
        case Kind::Button: {
            auto* b = new Fl_Button(x, y, w, h, c.caption);
            b->labelfont(FontIndex(c.font));
            b->labelsize(FontOf(c.font).pixels);
            b->callback(clicks[i]);
            break;
        }
        case Kind::Label: {
            auto* label = new Label(x, y, w, h, c.caption);
            StyleLabel(label, c);
            below = std::max(below, label->y() + label->h());
            if (clicks[i]) label->callback(clicks[i]);
            break;
        }
        case Kind::TextBox: {
            auto* box = new CentredTextBox(x, y, w, h, c.caption);
            box->input()->textfont(FontIndex(c.font));
            box->input()->textsize(FontOf(c.font).pixels);
            box->Centre();
            *inputs[i] = box->input();
            break;
        }
        case Kind::Picture: {
            // The picture takes the window's room below the controls, and grows with it;
            // the line about the marks stands under it.
            const int top = std::max(y, below + 1);
            const int right = window->w() - x, bottom = window->h() - x / 2;
            picture = new ScaledPicture(x, top, std::max(w, right - x), std::max(h, bottom - top));
            picture->box(FL_DOWN_BOX);
            picture->color(fl_rgb_color(kCyan[0], kCyan[1], kCyan[2]));
            marksNote = new Fl_Box(x, picture->y() + picture->h() + kNoteGap, picture->w(),
                                   window->h() - picture->y() - picture->h() - kNoteGap);
            marksNote->box(FL_NO_BOX);
            marksNote->labelfont(FontIndex(Typeface::Note));
            marksNote->labelsize(FontOf(Typeface::Note).pixels);
            marksNote->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_CLIP);
            break;
        }
        }
    }
    window->end();
    window->resizable(picture);
    window->size_range(window->w(), window->h());
}

}  // namespace
