/*
 * Posts a receipt save and reduces its end to one text, empty for saved. The outcome starts as
 * failureText and is replaced only when the exchange tells something more exact, so an early
 * return reports a failure without setting anything.
 */
#include "core/ReceiptSaveRequest.h"

#include "core/HttpClient.h"
#include "core/ServerRequest.h"

namespace core
{

QString SaveResultUnknownText()
{
    return QStringLiteral("保存结果未知，请在收据查询中核对！");
}

ReceiptSaveOutcome PostReceiptSave(HttpClient &client, const QByteArray &body, const QString &failureText,
                                   bool newReceipt)
{
    ReceiptSaveOutcome outcome;
    outcome.result = failureText;
    HttpResponse response;
    try {
        response = client.post(MethodUrl(QStringLiteral("AA_EditBill")), body);
    } catch (...) {
        return outcome;
    }
    if (!response.Ok) {
        // Sent but not answered: the server may have saved it; a second save
        // would make a second receipt.
        if (response.RequestSent)
            outcome.result = SaveResultUnknownText();
        return outcome;
    }
    const ServerReply reply = ParseReplyEnvelope(response.Body);
    if (!reply.Ok)
        return outcome;
    const std::optional<QString> msg = reply.Result.text("msg");
    // A reply without msg is a failure; taking it for an empty msg would report a save nobody
    // confirmed.
    if (!msg)
        return outcome;
    outcome.result = *msg;
    // If IntValue finds no number, newSaleId stays 0 although the save succeeded.
    if (msg->isEmpty() && newReceipt)
        outcome.newSaleId = IntValue(reply.Result, "tbid").value_or(0);
    return outcome;
}

} // namespace core
