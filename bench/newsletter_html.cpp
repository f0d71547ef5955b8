/*
 * Builds an HTML mail as one string: a fixed style sheet with 40 generated rules, the opening of
 * two nested tables, product blocks repeated until the requested length is reached, then the
 * footer that closes the tables.
 */
#include "newsletter_html.h"

// The text depends on the size alone, so equal arguments give equal strings. Zero or a negative
// size still gives a complete page, with no product blocks.
QString newsletterHtml(int kilobytes)
{
    QString sheet = QStringLiteral(
        "body{margin:0;padding:0;-webkit-text-size-adjust:100%}"
        "table,td{mso-table-lspace:0pt;border-collapse:collapse}"
        ".wrapper{background-color:#eef1f5}.container{width:600px;background-color:#ffffff}"
        ".preheader{display:none!important;max-height:0;overflow:hidden}"
        ".h2{font-family:\"Helvetica Neue\",Arial,sans-serif;font-size:20px;line-height:24px;color:#1a2b4c}"
        ".text{font-family:Georgia,serif;font-size:11pt;line-height:1.5;color:#3d4b63}"
        ".btn a{color:#ffffff;text-decoration:none}.footer{font-size:12px;color:#8a94a6}"
        "@media only screen and (max-width:620px){.container{width:100%!important}.col{display:block!important}}");
    // Five copies of one digit after the 3 make a six-digit colour: i = 12 gives ".s12 td.c" the
    // colour #322222.
    for (int i = 0; i < 40; ++i)
        sheet += QStringLiteral(".s%1 td.c{padding:8px;color:#3%2%2%2%2%2}").arg(i).arg(i % 10);
    // Wrapper and container stay open here so that the loop can append bare rows; the footer text
    // closes both.
    QString html = QStringLiteral("<!doctype html><html><head><style>") + sheet
                   + QStringLiteral("</style></head><body bgcolor=\"#eef1f5\"><div class=preheader>Bu haftanın fırsatları</div>"
                                    "<table class=wrapper width=\"100%\"><tr><td align=center style=\"padding:24px 12px\">"
                                    "<table class=container width=\"600\" cellpadding=0 cellspacing=0>");
    // Widened before multiplying, as 2,097,152 kilobytes would already overflow a 32-bit int.
    const qsizetype target = qsizetype(kilobytes) * 1024;
    // The head and style sheet count towards the target. Only whole blocks are added, so the
    // result overshoots by up to one block plus the footer.
    for (int i = 0; html.size() < target; ++i) {
        // The row class wraps at 40 to match a generated rule while the product number keeps
        // rising: i = 45 gives class s5 and product 45.
        html += QStringLiteral(
                    "<tr class=s%1><td class=c><img src=\"https://cdn.example.com/img/%2.jpg\" width=\"600\" height=\"240\" alt=\"Ürün %2\" "
                    "style=\"display:block;width:100%;height:auto\"></td></tr>"
                    "<tr class=s%1><td class=c style=\"padding:20px 32px\"><p class=h2 style=\"margin:0 0 8px 0\">Haftanın ürünü %2</p>"
                    "<p class=text style=\"margin:0\">Yeni sezonun öne çıkan parçası, sınırlı stokla ve üye fiyatıyla. Kargo bedava, "
                    "iade kolay; ayrıntılar için ürün sayfasına göz atın.</p></td></tr>"
                    "<tr><td align=center style=\"padding:8px 32px 24px\"><table class=btn align=center><tr>"
                    "<td bgcolor=\"#c2410c\" style=\"padding:12px 24px;border-radius:6px\">"
                    "<a href=\"https://www.example.com/urun/%2?utm_source=bulten\">İncele</a></td></tr></table></td></tr>")
                    .arg(i % 40)
                    .arg(i);
    }
    html += QStringLiteral("<tr><td class=footer>Abonelikten çıkmak için <a href=\"https://example.com/iptal\">tıklayın</a>."
                           "</td></tr></table></td></tr></table>"
                           "<img src=\"https://t.example.com/o.gif\" width=1 height=1></body></html>");
    return html;
}
