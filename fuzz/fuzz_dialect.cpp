// The statement dialect of the embedded server on arbitrary text: the
// translator, the first keyword, the blank test and the procedure-call
// parser must finish on every input, and a value quoted the way the
// statement layer quotes it must reach the engine unchanged, both as the
// argument of COMMON_SP and as a parameter of a translated SELECT.

#include "data/quote.h"
#include "engine/dialect.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>

using namespace keldan;
using namespace keldan::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::inputText(data, size);

    // The text as a whole statement or batch.
    const dialect::Translation t = dialect::translate(text);
    (void)dialect::firstKeyword(text);
    (void)dialect::isBlank(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (size_t i = 0; i < t.values.size(); ++i)
        fuzz::expect(t.text.contains("?" + QByteArray::number(qulonglong(i + 1))), "every parameter is used", text);
    dialect::ProcedureCall call;
    QString error;
    if (dialect::parseProcedureCall(text, &call, &error) == dialect::CallParse::Malformed)
        fuzz::expect(!error.isEmpty(), "a malformed call says where", text);

    // The text as the value the statement layer wraps for COMMON_SP.
    const QString quoted = QLatin1Char('\'') + db::sqlEscape(text) + QLatin1Char('\'');
    dialect::ProcedureCall wrapped;
    error.clear();
    const dialect::CallParse parsed = dialect::parseProcedureCall(QLatin1String("EXEC COMMON_SP @sSQL = ") + quoted,
                                                                  &wrapped, &error);
    fuzz::expect(parsed == dialect::CallParse::Call, "a wrapped statement is a call", error + QLatin1Char('\n') + text);
    fuzz::expect(wrapped.name == QLatin1String("COMMON_SP") && wrapped.arguments.size() == 1
                     && wrapped.arguments[0].name == QLatin1String("@sSQL") && wrapped.arguments[0].value == text,
                 "the wrapped statement comes back unchanged", text);

    // The text as a quoted value in a query: it becomes a parameter.
    const dialect::Translation query =
        dialect::translate(QLatin1String("SELECT a.sawon FROM sysuser a WHERE a.comp_cd = ") + quoted);
    fuzz::expect(std::find(query.values.begin(), query.values.end(), text.toUtf8()) != query.values.end(),
                 "a quoted value becomes a parameter", text);
    return 0;
}
