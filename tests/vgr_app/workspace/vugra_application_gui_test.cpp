// The application's last-resort guard: an exception that escapes an event
// handler ends as an error box, not as the end of the process.
#include "vgr_app/workspace/vugra_application.hpp"

#include <gtest/gtest.h>

#include <QEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace vgr_app {
namespace {

class ThrowingObject : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("The handler failed.");
    return QObject::event(event);
  }
};

TEST(VugraApplicationTest, AnExceptionFromAnEventHandlerBecomesAnErrorBox) {
  auto* application = qobject_cast<VugraApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);

  QString title;
  QString text;
  QString details;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      details = box->detailedText();
      box->accept();
    }
  });
  answer.start();

  ThrowingObject receiver;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));
  // Posted events go the same way.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 5000));
  EXPECT_EQ(title, "Vugra 3D error");
  EXPECT_EQ(text, "The handler failed.");
  EXPECT_TRUE(details.contains("std::runtime_error: The handler failed.")) << details.toStdString();
}

}  // namespace
}  // namespace vgr_app
