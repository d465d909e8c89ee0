/*
 * Fills a three-column list from the library layer, sizes the columns to the texts, and stores the
 * selected row's cabinet as the default on OK. Each row carries its cabinet's ID as item data,
 * which links the filled list to the final choice. Selection changes pass through OnItemChanged to
 * settleOk, which enables or disables the OK button.
 */
#include "shelfview/app/default_cabinet_dialog.h"

#include "shelfview/app/property_common.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include <algorithm>

namespace shelfview {
namespace {

// The quality whose recording time the list shows.
constexpr int kShownQuality = 100;

} // namespace

BEGIN_MESSAGE_MAP(CDefaultCabinetDialog, CDialog)
ON_NOTIFY(LVN_ITEMCHANGED, ids::DefaultCabinetList, &CDefaultCabinetDialog::OnItemChanged)
END_MESSAGE_MAP()

CDefaultCabinetDialog::CDefaultCabinetDialog(CTapeApi *Api, CWnd *Parent)
    : CDialog(ids::DefaultCabinetDialog, Parent), m_pApi(Api) {}
CDefaultCabinetDialog::~CDefaultCabinetDialog() = default;

void CDefaultCabinetDialog::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  // The base OnInitDialog triggers this exchange, so m_List is attached to its control only after
  // that call.
  DDX_Control(pDX, ids::DefaultCabinetList, m_List);
}

BOOL CDefaultCabinetDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_Icons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0);
  const HINSTANCE Module = AfxGetResourceHandle();
  // The order fixes the image numbers that fill uses: 0 for an ordinary cabinet, 1 for the default
  // one.
  for (int Icon : {ids::FolderCabinetIcon, ids::DefaultCabinetIcon})
    m_Icons.Add(static_cast<HICON>(LoadImage(Module, MAKEINTRESOURCE(Icon), IMAGE_ICON, 16, 16, 0)));
  m_List.SetImageList(&m_Icons, LVSIL_SMALL);
  m_List.InsertColumn(0, resText(ids::DefaultCabinetNameColumn).c_str(), LVCFMT_LEFT, 100);
  m_List.InsertColumn(1, resText(ids::DefaultCabinetTimeColumn).c_str(), LVCFMT_LEFT, 100);
  m_List.InsertColumn(2, resText(ids::DefaultCabinetPathColumn).c_str(), LVCFMT_LEFT, 100);
  // The rows must exist before the name column can be measured.
  fill();
  // Column widths: the header's own margins come on top of a measured text,
  // and a name is never cut while the list has room for it.
  constexpr int HeaderMargin = 12, IconRoom = 36;
  CRect Client;
  m_List.GetClientRect(&Client);
  auto widthOf = [&](const std::string &Text) {
    return int(m_List.SendMessage(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(Text.c_str())));
  };
  const std::string Middle = resText(ids::DefaultCabinetTimeColumn);
  const int MiddleWidth = widthOf(Middle + "   ") + HeaderMargin;
  int NameWidth = 100;
  for (int I = 0; I < m_List.GetItemCount(); ++I)
    NameWidth = std::max(NameWidth, widthOf(std::string(m_List.GetItemText(I, 0))) + IconRoom);
  // The name column leaves 100 pixels for the path but never drops below 100 itself. With 400
  // pixels of client width and a middle column of 90, a name needing 260 gets 210 and the path
  // 100; with 250 pixels the name gets 100 and the path 60.
  NameWidth = std::min(NameWidth, std::max(100, int(Client.Width()) - MiddleWidth - 100));
  m_List.SetColumnWidth(0, NameWidth);
  m_List.SetColumnWidth(1, MiddleWidth);
  m_List.SetColumnWidth(2, std::max(0, int(Client.Width()) - NameWidth - MiddleWidth));
  // fill selects no row, so OK starts out disabled.
  settleOk();
  return TRUE;
}

void CDefaultCabinetDialog::fill() {
  m_List.DeleteAllItems();
  if (!m_pApi)
    return;
  for (int I = 0; I < m_pApi->GetCabinetCount(); ++I) {
    // A negative ID marks a position without a usable cabinet, and it gets no row.
    const int Id = m_pApi->GetCabinetIdAt(I);
    if (Id < 0)
      continue;
    const int Icon = m_pApi->IsDefaultCabinet(DWORD(Id)) ? 1 : 0;
    const int At = m_List.InsertItem(I, m_pApi->GetCabinetName(DWORD(Id), false).c_str(), Icon);
    m_List.SetItemData(At, DWORD_PTR(Id));
    uint64_t Milliseconds = 0;
    m_pApi->GetCabinetSpace(Milliseconds, DWORD(Id), kShownQuality);
    // The space arrives in milliseconds and is passed on in seconds, so 5400000 becomes 5400.
    m_List.SetItemText(At, 1, hoursMinutesText(Milliseconds / 1000).c_str());
    m_List.SetItemText(At, 2, m_pApi->GetFolderPathOfCabinet(DWORD(Id), false).c_str());
  }
}

void CDefaultCabinetDialog::settleOk() {
  if (CWnd *Ok = GetDlgItem(IDOK))
    Ok->EnableWindow(m_List.GetNextItem(-1, LVNI_SELECTED) >= 0);
}

void CDefaultCabinetDialog::OnItemChanged(NMHDR *, LRESULT *Result) {
  // The notification also arrives when a row loses its selection, so the state is read afresh from
  // the list.
  settleOk();
  *Result = 0;
}

void CDefaultCabinetDialog::OnOK() {
  const int Selected = m_List.GetNextItem(-1, LVNI_SELECTED);
  // With no selected row or no library object, nothing is stored and the dialog still closes.
  if (Selected >= 0 && m_pApi)
    m_pApi->SetDefaultCabinet(DWORD(m_List.GetItemData(Selected)));
  CDialog::OnOK();
}

} // namespace shelfview
