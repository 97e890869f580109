// Every operation awaited the way callers write it: temporaries made inside the awaited
// expression (`{}` headers, default arguments, a whole Input) must live and die exactly once.

#include "OrvixelAPI/Client.h"
#include "tests/api/RecordingTransport.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

using namespace orvixel::api;
using namespace orvixel::api::Operations;
using orvixel::api::test::RecordingTransport;
using orvixel::test::runTask;
namespace S = orvixel::api::Components::Schemas;

namespace {

// The member forms, with every argument a caller may leave out left out or given as `{}`.
QCoro::Task<QStringList> awaitMemberForms(Client& client) {
  // Collects the name of each answer's alternative in call order, so one list comparison in the
  // test covers every call.
  QStringList out;
  // These named bodies live in the coroutine frame until it ends, across each suspension. The
  // objects at risk are the temporaries built around them in each call, such as the result of
  // json(bulk).
  const S::BulkDeleteRequest bulk;
  const S::CompleteUploadRequest parts;
  const S::CreateConnectCodeRequest code;
  const S::CreateUploadRequest upload;
  const S::RenameUploadRequest rename;
  const S::ExchangeConnectCodeRequest exchange;
  const S::PartUrlsRequest partUrls;
  const S::SettingsPatch patch;
  const QString id = QStringLiteral("u1");
  // abortUpload is called twice, with `{}` for the headers and with the headers left out, since a
  // braced temporary and a default argument are created in different ways. completeUpload is
  // doubled too, once without and once with headers and body. That makes 22 calls for 20
  // operations.
  out << (co_await client.abortUpload({id}, {})).alternativeName();
  out << (co_await client.abortUpload(id)).alternativeName();
  out << (co_await client.bulkDeleteUploads({}, json(bulk))).alternativeName();
  out << (co_await client.completeUpload(IdPath{id})).alternativeName();
  out << (co_await client.completeUpload({id}, {}, json(parts))).alternativeName();
  out << (co_await client.createConnectCode({}, json(code))).alternativeName();
  out << (co_await client.listUploads(ListUploads::Query{})).alternativeName();
  out << (co_await client.createUpload({}, json(upload))).alternativeName();
  out << (co_await client.renameUpload({id}, {}, json(rename))).alternativeName();
  out << (co_await client.deleteUpload(IdPath{id})).alternativeName();
  // The path is a temporary with two strings of its own, so it has more to destroy than the
  // single-id paths.
  out << (co_await client.deleteUploadComment(DeleteUploadComment::Path{id, "c1"}))
             .alternativeName();
  out << (co_await client.exchangeConnectCode({}, json(exchange))).alternativeName();
  out << (co_await client.getMe()).alternativeName();
  out << (co_await client.getMediaExport()).alternativeName();
  out << (co_await client.requestMediaExport()).alternativeName();
  out << (co_await client.getPartUrls({id}, {}, json(partUrls))).alternativeName();
  out << (co_await client.getSettings()).alternativeName();
  out << (co_await client.updateSettings({}, json(patch))).alternativeName();
  out << (co_await client.listDevices()).alternativeName();
  out << (co_await client.listNotifications(ListNotifications::Query{})).alternativeName();
  out << (co_await client.listUploadComments(IdPath{id})).alternativeName();
  out << (co_await client.revokeDevice(IdPath{id})).alternativeName();
  co_return out;
}

// The requirements, each given a whole Input made in the awaited expression.
QCoro::Task<QStringList> awaitInputForms(Client& client) {
  // One call per operation here, 20 in all, in the same order as the member forms without their
  // two repeats.
  QStringList out;
  const S::CreateUploadRequest upload;
  const S::SettingsPatch patch;
  const IdPath id{QStringLiteral("u1")};
  out << (co_await client.abortUpload(AbortUpload::Input{id})).alternativeName();
  out << (co_await client.bulkDeleteUploads(BulkDeleteUploads::Input{})).alternativeName();
  out << (co_await client.completeUpload(CompleteUpload::Input{id})).alternativeName();
  out << (co_await client.createConnectCode(CreateConnectCode::Input{})).alternativeName();
  out << (co_await client.listUploads(ListUploads::Input{})).alternativeName();
  // createUpload and updateSettings are the calls in this function that get a body; the others
  // leave it out of their Input, even where the operation can take one.
  out << (co_await client.createUpload(CreateUpload::Input{{}, json(upload)})).alternativeName();
  out << (co_await client.renameUpload(RenameUpload::Input{id})).alternativeName();
  out << (co_await client.deleteUpload(DeleteUpload::Input{id})).alternativeName();
  // The outer braces build the Input and the inner ones its path, so temporaries are nested inside
  // the awaited expression.
  out << (co_await client.deleteUploadComment(DeleteUploadComment::Input{{"u1", "c1"}}))
             .alternativeName();
  out << (co_await client.exchangeConnectCode(ExchangeConnectCode::Input{})).alternativeName();
  out << (co_await client.getMe(GetMe::Input{})).alternativeName();
  out << (co_await client.getMediaExport(GetMediaExport::Input{})).alternativeName();
  out << (co_await client.requestMediaExport(RequestMediaExport::Input{})).alternativeName();
  out << (co_await client.getPartUrls(GetPartUrls::Input{id})).alternativeName();
  out << (co_await client.getSettings(GetSettings::Input{})).alternativeName();
  out << (co_await client.updateSettings(UpdateSettings::Input{{}, json(patch)})).alternativeName();
  out << (co_await client.listDevices(ListDevices::Input{})).alternativeName();
  out << (co_await client.listNotifications(ListNotifications::Input{})).alternativeName();
  out << (co_await client.listUploadComments(ListUploadComments::Input{id})).alternativeName();
  out << (co_await client.revokeDevice(RevokeDevice::Input{id})).alternativeName();
  co_return out;
}

TEST(AwaitedCall, EveryOperationAwaitedWithTemporariesSendsOnceAndReadsTheAnswer) {
  auto transport = std::make_shared<RecordingTransport>();
  // No middleware is passed, so the transport records the requests just as the client built them.
  Client client(QUrl("https://api.example"), {}, transport);

  // With no answers queued the transport says 500: undocumented for every operation.
  const QStringList members = runTask(awaitMemberForms(client));
  // The exact length matters as much as the names: a call that was skipped would shorten the list.
  EXPECT_EQ(members, QStringList(22, QStringLiteral("undocumented")));
  // Counts what was really sent. A request sent twice would show here, though not in the list of
  // answers.
  EXPECT_EQ(transport->sent.size(), 22u);
  // Index 12 is the thirteenth call: ten operations come before getMe, and abortUpload and
  // completeUpload each count twice. Adding or moving a call above getMe shifts this index.
  EXPECT_EQ(transport->sent[12].operationId, "getMe");
  EXPECT_EQ(transport->sent[12].request.headers.value("Accept"), "application/json");

  // Drops the 22 requests of the first pass, so that the count and the positions below belong to
  // the second alone.
  transport->sent.clear();
  const QStringList inputs = runTask(awaitInputForms(client));
  EXPECT_EQ(inputs, QStringList(20, QStringLiteral("undocumented")));
  // This check stops the test on a mismatch, because front() and back() on an empty list would be
  // undefined behaviour.
  ASSERT_EQ(transport->sent.size(), 20u);
  // The first and last operations confirm that the requests went out in the order in which they
  // were awaited.
  EXPECT_EQ(transport->sent.front().operationId, "abortUpload");
  EXPECT_EQ(transport->sent.back().operationId, "revokeDevice");
}

}  // namespace
