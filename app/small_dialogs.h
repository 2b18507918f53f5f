// The small windows of the application: the About box, the dialog that says
// a file has no decoder, and the note shown while files are added.
#pragma once

#include <string>

#include "controls/color_label.h"
#include "controls/url_link.h"
#include "platform/media/media_types.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

// OnOK and OnCancel of the dialogs in which Enter and Esc do nothing.
inline void EmptyHandler() {}

// Gives the link its URL from link.ini, always underlined. A key that cannot
// be read leaves the link without a URL, so a click opens nothing.
void SetUpLink(CUrlLink& link, const char* key);

class CAboutDlg : public Dialog {
 public:
  explicit CAboutDlg(Window* parent = nullptr);

  CColorLabel m_VersionLabel;
  CUrlLink m_HomeLink, m_OrderLink, m_SupportLink;
  CUrlLink m_ProductLinks[3];  // 1036, 1035, 1037

 protected:
  void DoDataExchange(DataExchange* dx) override;
  BOOL OnInitDialog() override;
};

// The dialog's second line: which streams have no decoder and where decoders
// come from.
std::string MissingDecoderText(HRESULT renderResult);

class CDecoderInfoDlg : public Dialog {
 public:
  // renderResult: what the playability test found, which names the streams
  // that have no decoder.
  explicit CDecoderInfoDlg(Window* parent = nullptr, HRESULT renderResult = VFW_E_CANNOT_RENDER);

  CUrlLink m_DecoderLink;

 protected:
  void DoDataExchange(DataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override { EmptyHandler(); }
  void OnCancel() override { EmptyHandler(); }
  const MessageMap* GetMessageMap() const override;

 private:
  void OnBtnOk() { EndDialog(IDOK); }
  LRESULT OnClose(WPARAM, LPARAM);
  void OnBtnCancel() { EndDialog(IDCANCEL); }

  HRESULT renderResult_;
};

class CLoadingDlg : public Dialog {
 public:
  explicit CLoadingDlg(Window* parent = nullptr);

  BOOL Create(Window* parent);
  void ShowLoading();
  void HideLoading();
  BOOL DestroyWindow() override;

  bool IsShown() const { return m_bShown != 0; }

 protected:
  void OnOK() override { EmptyHandler(); }
  void OnCancel() override { EmptyHandler(); }

 private:
  void EnableOwners(BOOL enable);

  StaticText m_Text;
  Window* m_pOwner = nullptr;
  int m_bShown = 0;
};
