/*
 * Shows the encode parameters and buffer counts of a connected filter in a dialog and writes the
 * user's changes back through IEncmux. The Controls map, keyed by control id, stands between the
 * two: showValues fills it from the filter and showIn writes it to the dialog, while
 * OnApplyChanges has readFrom collect the dialog's state and then sends it to the filter. The
 * choice lists must be filled before values are shown, because a value is displayed by finding its
 * list entry. OnConnect must have succeeded before anything can be read or applied.
 */
#include "filters/encmux/property_page.h"

#include "filters/encmux/enc_params.h"

#include "platform/user/user.h"

#include <cstdlib>
#include <new>

namespace encmux {

namespace {

constexpr int PageDialogId = 101;
constexpr int PageTitleId = 1;
constexpr WORD ComboSelectionChanged = 1; // CBN_SELCHANGE
constexpr WORD ComboEditChanged = 5;      // CBN_EDITCHANGE

// The dialog's controls.
enum : int {
  IDC_MUX_TYPE = 1021, IDC_MUX_RATE = 1020, IDC_VIDEO_COUNT = 1037, IDC_AUDIO_COUNT = 1039,
  IDC_INPUT_FORMAT = 1023, IDC_BASE_RATE = 1024, IDC_INPUT_SIZE = 1031, IDC_DISPLAY_ASPECT = 1026,
  IDC_VIDEO_FORMAT = 1027, IDC_DROP_RATIO = 1022, IDC_DISPLAY_SIZE = 1017, IDC_ENCODE_TYPE = 1018,
  IDC_VIDEO_RATE = 1019, IDC_AUDIO_IN_RATE = 1034, IDC_AUDIO_IN_CHANNELS = 1035, IDC_AUDIO_IN_BITS = 1036,
  IDC_AUDIO_RATE = 1030, IDC_AUDIO_FREQUENCY = 1032, IDC_AUDIO_FORMAT = 1033, IDC_VIDEO_MAX = 1038,
  IDC_AUDIO_MAX = 1040, IDC_VIDEO_GIVEUP = 1041, IDC_AUDIO_GIVEUP = 1042, IDC_VIDEO_REGULAR = 1043,
  IDC_AUDIO_REGULAR = 1044,
};

// For a drop-down list Data is the parameter value itself; for an editable combo it is 0 and the
// text is what gets parsed.
struct ListItem {
  const char *Text;
  LONG Data;
};

struct ListTable {
  int Id;
  std::vector<ListItem> Items;
};

// The choice lists, text and item data.
const ListTable Lists[] = {
    {IDC_MUX_TYPE,
     {{"API_SYS_MPEG_MUXTYPE_MPEG1_VCD", 0}, {"API_SYS_MPEG_MUXTYPE_MPEG1_SYS", 1},
      {"API_SYS_MPEG_MUXTYPE_MPEG2_PS", 2}, {"API_SYS_MPEG_MUXTYPE_MPEG2_TS", 3},
      {"API_SYS_MPEG_MUXTYPE_NEO", 4}, {"API_SYS_MPEG_MUXTYPE_DVD", 5}, {"API_SYS_MPEG_MUXTYPE_DSC_CV", 17}}},
    {IDC_MUX_RATE, {{"2000000", 0}, {"3000000", 0}, {"4000000", 0}}},
    {IDC_DROP_RATIO, {{"1", 1}, {"2", 2}, {"3", 3}}},
    {IDC_DISPLAY_SIZE,
     {{"80x60", 0}, {"160x120", 1}, {"320x240", 2}, {"352x240", 3}, {"352x480", 4}, {"640x480", 5},
      {"720x480", 6}, {"352x576", 7}, {"352x288", 8}}},
    {IDC_ENCODE_TYPE,
     {{"API_VID_MPEG_TYPE_MPEG1", 0}, {"API_VID_MPEG_TYPE_MPEG1_VIDEOCD", 1},
      {"API_VID_MPEG_TYPE_MPEG2_INTERLACE", 2}, {"API_VID_MPEG_TYPE_MPEG2_PROGRESSIVE", 3},
      {"API_VID_MPEG_TYPE_DVD_INTERLACE", 4}, {"API_VID_MPEG_TYPE_DVD_PROGRESSIVE", 5},
      {"API_VID_MPEG_TYPE_NEO", 6}, {"API_VID_MPEG_TYPE_MPEG1_DVD", 7}, {"API_VID_MPEG_TYPE_DSC", 17}}},
    {IDC_VIDEO_RATE, {{"2600000", 0}, {"1500000", 0}, {"3670000", 0}}},
    {IDC_AUDIO_RATE, {{"256000", 256000}}},
    {IDC_AUDIO_FREQUENCY,
     {{"API_AUD_MPEG_SAMPLEFREQ_32", 2}, {"API_AUD_MPEG_SAMPLEFREQ_441", 0}, {"API_AUD_MPEG_SAMPLEFREQ_48", 1}}},
    {IDC_AUDIO_FORMAT,
     {{"API_AUD_MPEG_SAMPLEFORMAT_STEREO", 0}, {"API_AUD_MPEG_SAMPLEFORMAT_JOINT", 1},
      {"API_AUD_MPEG_SAMPLEFORMAT_DUAL", 2}, {"API_AUD_MPEG_SAMPLEFORMAT_SINGLE", 3}}},
    {IDC_VIDEO_MAX, {{"70", 0}}},
    {IDC_AUDIO_MAX, {{"110", 0}}},
    {IDC_VIDEO_GIVEUP, {{"60", 0}}},
    {IDC_AUDIO_GIVEUP, {{"100", 0}}},
    {IDC_VIDEO_REGULAR, {{"9", 0}}},
    {IDC_AUDIO_REGULAR, {{"3", 0}}},
};

// Display sizes by list position.
struct Size {
  DWORD Width, Height;
};
// Must keep the order of the IDC_DISPLAY_SIZE list, because the selected position indexes this
// table directly: position 3 is "352x240" in both.
const Size DisplaySizes[] = {{80, 60},   {160, 120}, {320, 240}, {352, 240}, {352, 480},
                             {640, 480}, {720, 480}, {352, 576}, {352, 288}};

// The buffer-count combos and the IEncmux slots behind them.
struct CountSlot {
  int Id;
  HRESULT (STDMETHODCALLTYPE IEncmux::*Get)(DWORD *);
  HRESULT (STDMETHODCALLTYPE IEncmux::*Put)(DWORD);
};
// One table serves both directions: showValues calls Get and OnApplyChanges calls Put, so a new
// count needs one row here besides its control and list.
const CountSlot CountSlots[] = {
    {IDC_VIDEO_MAX, &IEncmux::get_VideoMaxBuffers, &IEncmux::put_VideoMaxBuffers},
    {IDC_AUDIO_MAX, &IEncmux::get_AudioMaxBuffers, &IEncmux::put_AudioMaxBuffers},
    {IDC_VIDEO_GIVEUP, &IEncmux::get_VideoGiveupBuffers, &IEncmux::put_VideoGiveupBuffers},
    {IDC_AUDIO_GIVEUP, &IEncmux::get_AudioGiveupBuffers, &IEncmux::put_AudioGiveupBuffers},
    {IDC_VIDEO_REGULAR, &IEncmux::get_VideoRegularBuffers, &IEncmux::put_VideoRegularBuffers},
    {IDC_AUDIO_REGULAR, &IEncmux::get_AudioRegularBuffers, &IEncmux::put_AudioRegularBuffers},
};

// The drop-down lists: the selection is what counts. The editable combos
// (their items are suggestions) and the read-only fields count by text.
bool isDropDownList(int Id) {
  switch (Id) {
  case IDC_MUX_TYPE:
  case IDC_DROP_RATIO:
  case IDC_DISPLAY_SIZE:
  case IDC_ENCODE_TYPE:
  case IDC_AUDIO_RATE:
  case IDC_AUDIO_FREQUENCY:
  case IDC_AUDIO_FORMAT:
    return true;
  default:
    return false;
  }
}

const char *inputFormatText(DWORD Format) {
  switch (Format) {
  case 0:
    return "API_VID_INPUT_RGB24";
  case 1:
    return "API_VID_INPUT_YUY2";
  case 2:
    return "API_VID_INPUT_PICTFILE420";
  default:
    return "";
  }
}

} // namespace

CUnknown *CEncmuxPropertyPage::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  // A failed allocation gives null instead of an exception, which must not cross the COM boundary;
  // the caller learns of it through Result.
  auto *Page = new (std::nothrow) CEncmuxPropertyPage(Outer, Result);
  if (!Page)
    *Result = E_OUTOFMEMORY;
  return Page;
}

CEncmuxPropertyPage::CEncmuxPropertyPage(LPUNKNOWN Outer, HRESULT *)
    : CBasePropertyPage("ENCMUX Property Page", Outer, PageDialogId, PageTitleId) {}

// Gives back the filter if the page is destroyed while still connected; otherwise the call changes
// nothing.
CEncmuxPropertyPage::~CEncmuxPropertyPage() { OnDisconnect(); }

HRESULT CEncmuxPropertyPage::OnConnect(IUnknown *Object) {
  if (!Object)
    return E_POINTER;
  // QueryInterface adds the reference that OnDisconnect releases.
  return Object->QueryInterface(IID_IEncmux, reinterpret_cast<void **>(&Encmux));
}

HRESULT CEncmuxPropertyPage::OnDisconnect() {
  if (!Encmux)
    return E_UNEXPECTED;
  Encmux->Release();
  Encmux = nullptr;
  return S_OK;
}

void CEncmuxPropertyPage::fillLists() {
  for (const ListTable &List : Lists) {
    PageControl &Control = Controls[List.Id];
    // Clearing first lets the page be initialised again without doubling its entries.
    Control.Items.clear();
    for (const ListItem &Item : List.Items)
      Control.Items.push_back({Item.Text, Item.Data});
  }
}

// Looks up the position of a parameter value, which need not follow the order of the values: audio
// frequency 0 is at position 1, after the entry with data 2. A value not in the list leaves the
// selection at -1 and the text as it was.
void CEncmuxPropertyPage::selectByData(int Id, LONG Data) {
  PageControl &Control = Controls[Id];
  Control.Selection = -1;
  for (size_t I = 0; I < Control.Items.size(); ++I) {
    if (Control.Items[I].second == Data) {
      Control.Selection = int(I);
      Control.Text = Control.Items[I].first;
      return;
    }
  }
}

// Copies the filter's current state into Controls without touching the dialog. InitEncParams has
// to come first, since it prepares the parameter arrays that V and A refer to.
void CEncmuxPropertyPage::showValues() {
  if (!Encmux)
    return;
  PsmuxSetup Setup;
  if (FAILED(Encmux->InitEncParams(&Setup)))
    return;
  Encmux->get_EncParams(&Setup);
  const PsmuxVideoParam &V = *Setup.ppVideoParam[0];
  const PsmuxAudioParam &A = *Setup.ppAudioParam[0];
  selectByData(IDC_MUX_TYPE, LONG(Setup.dwMuxType));
  selectByData(IDC_DROP_RATIO, LONG(V.dwFrameDropRatio));
  selectByData(IDC_ENCODE_TYPE, LONG(V.dwVideoType));
  selectByData(IDC_AUDIO_FREQUENCY, LONG(A.dwFrequencyIndex));
  selectByData(IDC_AUDIO_FORMAT, LONG(A.dwModeIndex));
  selectByData(IDC_AUDIO_RATE, LONG(A.dwBitRate));
  Controls[IDC_MUX_RATE].Text = std::to_string(Setup.dwMuxRate);
  Controls[IDC_VIDEO_RATE].Text = std::to_string(V.dwBitRate);
  Controls[IDC_VIDEO_COUNT].Text = std::to_string(Setup.dwVideoCount);
  Controls[IDC_AUDIO_COUNT].Text = std::to_string(Setup.dwAudioCount);
  Controls[IDC_AUDIO_IN_RATE].Text = std::to_string(A.dwInputRate);
  Controls[IDC_AUDIO_IN_CHANNELS].Text = std::to_string(A.dwChannels);
  Controls[IDC_AUDIO_IN_BITS].Text = std::to_string(A.dwBitsPerSample);
  Controls[IDC_INPUT_FORMAT].Text = inputFormatText(V.dwInputFormat);
  Controls[IDC_INPUT_SIZE].Text = std::to_string(V.dwWidth) + "x" + std::to_string(V.dwHeight);
  // These three texts are fixed; they do not come from the setup, and OnApplyChanges does not
  // write them back.
  Controls[IDC_BASE_RATE].Text = "API_VID_INPUT_FRAMERATE_2997";
  Controls[IDC_DISPLAY_ASPECT].Text = "API_VID_DISPLAY_ASPECT_3_4";
  Controls[IDC_VIDEO_FORMAT].Text = "API_VID_INPUT_FORMAT_NTSC";
  PageControl &Sizes = Controls[IDC_DISPLAY_SIZE];
  Sizes.Selection = -1;
  // Finds the size by its area, which differs for each entry: 352x480 gives 168960 and 352x576
  // gives 202752. A new entry needs an area of its own, because the last match wins.
  for (size_t I = 0; I < std::size(DisplaySizes); ++I)
    if (DisplaySizes[I].Width * DisplaySizes[I].Height == V.dwDisplayWidth * V.dwDisplayHeight)
      Sizes.Selection = int(I);
  // V and A must not be used after this call; the strings above are copies and stay valid.
  Encmux->ExitEncParams(&Setup);
  for (const CountSlot &Slot : CountSlots) {
    DWORD Count = 0;
    (Encmux->*Slot.Get)(&Count);
    Controls[Slot.Id].Text = std::to_string(Count);
  }
}

// Writes Controls into the dialog. Ids without a control in the dialog are skipped, and anything
// that is not a combo box just gets its text.
void CEncmuxPropertyPage::showIn(HWND Dialog) {
  if (!Dialog)
    return;
  Showing = true; // the dialog's own echo of what is written is no change of the user's
  for (auto &[Id, Control] : Controls) {
    HWND Field = GetDlgItem(Dialog, Id);
    if (!Field)
      continue;
    char Class[16] = "";
    GetClassName(Field, Class, sizeof Class);
    if (std::string(Class) != "ComboBox") {
      SetWindowText(Field, Control.Text.c_str());
      continue;
    }
    // The page is shown again whenever the parameters change, so old entries must go before the
    // list is added anew.
    SendMessage(Field, CB_RESETCONTENT, 0, 0);
    for (const auto &[Text, Data] : Control.Items) {
      const LRESULT At = SendMessage(Field, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text.c_str()));
      // CB_ADDSTRING answers with the new position, or a negative number on failure, in which case
      // there is no entry to attach data to.
      if (At >= 0)
        SendMessage(Field, CB_SETITEMDATA, WPARAM(At), LPARAM(Data));
    }
    // Selection is a position in the table, so the dialog's combo must keep entries in the order
    // they are added; a sorting one would select a different entry. A selection of -1 leaves the
    // list with nothing chosen.
    if (isDropDownList(Id))
      SendMessage(Field, CB_SETCURSEL, WPARAM(Control.Selection), 0);
    else
      SetWindowText(Field, Control.Text.c_str());
  }
  Showing = false;
}

void CEncmuxPropertyPage::readFrom(HWND Dialog) {
  if (!Dialog)
    return;
  for (auto &[Id, Control] : Controls) {
    HWND Field = GetDlgItem(Dialog, Id);
    if (!Field)
      continue;
    if (isDropDownList(Id)) {
      const LRESULT At = SendMessage(Field, CB_GETCURSEL, 0, 0);
      // CB_GETCURSEL gives -1 when nothing is chosen; that and any position beyond the known items
      // become -1.
      Control.Selection = At >= 0 && size_t(At) < Control.Items.size() ? int(At) : -1;
      continue;
    }
    char Text[64] = "";
    GetWindowText(Field, Text, sizeof Text);
    Control.Text = Text;
  }
}

// Starts from the filter's current parameters and overwrites just the fields the page edits, so
// the others, such as the input format, go back unchanged.
HRESULT CEncmuxPropertyPage::OnApplyChanges() {
  if (!Encmux)
    return E_UNEXPECTED;
  readFrom(m_Dlg);
  PsmuxSetup Setup;
  if (FAILED(Encmux->InitEncParams(&Setup)))
    return E_OUTOFMEMORY;
  Encmux->get_EncParams(&Setup);
  PsmuxVideoParam &V = *Setup.ppVideoParam[0];
  PsmuxAudioParam &A = *Setup.ppAudioParam[0];
  // Turns a selection into its parameter value, not its position: the seventh mux type is at
  // position 6 and gives 17. With nothing selected the result is 0xFFFFFFFF.
  auto Selected = [&](int Id) -> DWORD {
    const PageControl &C = Controls[Id];
    return C.Selection >= 0 && size_t(C.Selection) < C.Items.size() ? DWORD(C.Items[C.Selection].second)
                                                                     : 0xFFFFFFFF;
  };
  // Parsing stops at the first character that is not a digit, and empty text gives 0.
  auto Number = [&](int Id) { return DWORD(std::strtoul(Controls[Id].Text.c_str(), nullptr, 10)); };
  Setup.dwMuxType = Selected(IDC_MUX_TYPE);
  V.dwFrameDropRatio = Selected(IDC_DROP_RATIO);
  V.dwVideoType = Selected(IDC_ENCODE_TYPE);
  A.dwBitRate = Selected(IDC_AUDIO_RATE);
  A.dwFrequencyIndex = Selected(IDC_AUDIO_FREQUENCY);
  A.dwModeIndex = Selected(IDC_AUDIO_FORMAT);
  Setup.dwMuxRate = Number(IDC_MUX_RATE);
  V.dwBitRate = Number(IDC_VIDEO_RATE);
  int Size = Controls[IDC_DISPLAY_SIZE].Selection;
  // With no size selected, the display size read from the filter stays in force.
  if (Size >= 0 && size_t(Size) < std::size(DisplaySizes)) {
    V.dwDisplayWidth = DisplaySizes[Size].Width;
    V.dwDisplayHeight = DisplaySizes[Size].Height;
  }
  // Refused while the output is connected; the buffer counts still apply.
  Encmux->put_EncParams(&Setup);
  Encmux->ExitEncParams(&Setup);
  // The counts are not part of PsmuxSetup, so each goes through its own IEncmux call.
  for (const CountSlot &Slot : CountSlots)
    (Encmux->*Slot.Put)(Number(Slot.Id));
  return S_OK;
}

INT_PTR CEncmuxPropertyPage::OnReceiveMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM) {
  switch (Message) {
  case WM_INITDIALOG:
    // The filter learns the dialog's window here and is given 0 when the dialog is destroyed, so
    // it is not left with the handle of a window that is gone.
    if (Encmux)
      Encmux->SetPageWindow(Window);
    // The order matters: showValues searches the lists that fillLists makes, and showIn displays
    // what showValues chose.
    fillLists();
    showValues();
    showIn(Window);
    return TRUE;
  case WM_DESTROY:
    if (Encmux)
      Encmux->SetPageWindow(0);
    return TRUE;
  // The lists do not change, so only the values are read again. Edits not yet applied are replaced
  // by the filter's values.
  case WM_ENCMUX_PARAMS_CHANGED:
    showValues();
    showIn(Window);
    return TRUE;
  case WM_COMMAND: {
    WORD Code = HIWORD(WParam);
    if (Code != ComboSelectionChanged && Code != ComboEditChanged)
      return FALSE;
    // showIn sets this flag while it writes, so filling the fields does not mark the page as
    // changed.
    if (Showing)
      return TRUE;
    SetDirty();
    return TRUE;
  }
  default:
    return FALSE;
  }
}

} // namespace encmux
