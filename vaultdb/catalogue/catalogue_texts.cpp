#include "vaultdb/catalogue/catalogue_texts.h"

namespace vaultdb {

const char *catalogueText(CatalogueText Id) {
  switch (Id) {
  case TextDefaultCabinet:
    return "未分類";
  case TextFirstFolderLabel:
    return "録画フォルダ";
  case TextDemoFolderLabel:
    return "デモ";
  }
  return "";
}

} // namespace vaultdb
