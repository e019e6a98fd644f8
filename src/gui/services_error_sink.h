#pragma once
// Where the window's trapped handlers report failures: the error message,
// shown through the services like every other box.

#include <string>

#include "error_trap.h"
#include "services.h"

namespace orvanta {

class ServicesErrorSink : public ErrorSink {
 public:
  explicit ServicesErrorSink(Services& services) : services_(services) {}
  void showErrorMessage(const std::string& title, const std::string& text) override {
    services_.messageBox(QString::fromStdString(text), Services::Buttons::Ok, Services::Icon::Warning,
                         QString::fromStdString(title));
  }

 private:
  Services& services_;
};

}  // namespace orvanta
