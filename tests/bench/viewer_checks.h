// What the viewer must show for tests/bench/data/multipart.eml, and how a
// test saves one of its parts through the real list click.
#pragma once

#include <QListWidget>
#include <QStringList>
#include <QtTest>

#include "mail_viewer_dialog.h"

inline const QStringList kMultipartLabels = {
    QStringLiteral("multipart/alternative - (2)"), QStringLiteral("text/plain:"),
    QStringLiteral("text/html:"), QStringLiteral("text/plain:notes.txt"),
    QStringLiteral("application/octet-stream:data.bin")};

// Makes `row` the current part and clicks it, as the user would.
inline void ClickPart(MailViewerDialog& viewer, int row) {
  QListWidget* list = viewer.partsList();
  list->setCurrentRow(row);
  QListWidgetItem* item = list->item(row);
  emit list->itemClicked(item);
}

inline void CheckMultipartViewer(MailViewerDialog& viewer) {
  QCOMPARE(viewer.from(), QStringLiteral("Bench Sender <sender@example.test>"));
  QCOMPARE(viewer.to(), QStringLiteral("demo@example.test"));
  QCOMPARE(viewer.subject(), QStringLiteral("Parts for the viewer"));
  QCOMPARE(viewer.date(), QStringLiteral("Tue, 15 Dec 2026 10:00:00 +0000"));
  QCOMPARE(viewer.partLabels(), kMultipartLabels);
  QVERIFY2(viewer.text().contains(QStringLiteral("Hello from the bench.")),
           qPrintable(viewer.text()));
  QVERIFY(viewer.text().contains(QStringLiteral("This is the body.")));
  QVERIFY(!viewer.text().contains(QStringLiteral("<p>")));
  QCOMPARE(viewer.partsList()->item(3)->data(Qt::UserRole).toInt(), 0);
  QCOMPARE(viewer.partsList()->item(4)->data(Qt::UserRole).toInt(), 1);
}
