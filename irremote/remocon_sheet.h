// The remote settings sheet: how the on-screen indicator looks (its corner,
// its text size and whether it fades out by itself) and which of three
// device categories the remote uses for the computer. The pages keep no
// values of their own: they read and write the sheet's four numbers.
#pragma once

#include "platform/mfc/mfc.h"

namespace irremote {

struct RemoconSheetValues {
  int Position = 1;    // 0 top left, 1 top right, 2 bottom left, 3 bottom right
  int FadeoutMode = 1; // 1: the indicator fades out by itself
  int PcCategoryId = 0;
  int FontSize = 0;    // 0 normal, 1 large
};

class CRemoconPropertySheet;

class CRemoconPropertyPage1 : public CPropertyPage {
public:
  explicit CRemoconPropertyPage1(CRemoconPropertySheet &Sheet);
  BOOL OnInitDialog() override;

protected:
  void OnPositionChanged();
  void OnFontSizeChanged();
  void OnKeepShown();
  void OnFadeOut();
  DECLARE_MESSAGE_MAP()

private:
  CRemoconPropertySheet &Sheet;
};

class CRemoconPropertyPage2 : public CPropertyPage {
public:
  explicit CRemoconPropertyPage2(CRemoconPropertySheet &Sheet);
  BOOL OnInitDialog() override;

protected:
  void OnCategory0();
  void OnCategory1();
  void OnCategory2();
  DECLARE_MESSAGE_MAP()

private:
  CRemoconPropertySheet &Sheet;
};

class CRemoconPropertySheet : public CPropertySheet {
public:
  explicit CRemoconPropertySheet(CWnd *Owner);

  RemoconSheetValues Values;

private:
  CRemoconPropertyPage1 Look;
  CRemoconPropertyPage2 Category;
};

} // namespace irremote
