#pragma once

// The page the benchmarks generate: a sales-letter page of the kind owners write, with the
// "Blue Horizon" template. Each benchmark adds what it measures (choices, audio, a second
// headline).

#include "generator/generation.h"

namespace bench {

inline generator::PageValues samplePage()
{
    generator::PageValues v;
    v.productName = QStringLiteral("The Opt-In Page Kit");
    v.salutation = QStringLiteral("Friend");
    v.domain = QStringLiteral("www.example.com");
    v.arAddress = QStringLiteral("kit@autoresponder.example.com");
    v.salesLetterURL = QStringLiteral("http://www.example.com/sales.html");
    v.thanksURL = QStringLiteral("http://www.example.com/thanks.html");
    v.thanksChecked = true;
    v.headline = QStringLiteral("Build an opt-in page in five minutes");
    v.body = QStringLiteral("Everything you need to collect subscribers, ready to upload.");
    v.optin = QStringLiteral("Enter your name and e-mail address for the free course.");
    v.submit = QStringLiteral("Send me the course");
    v.templateRowText = QStringLiteral("Blue Horizon");
    v.templateRowTag = QStringLiteral("bluehorizon|A bold blue header|f3f6fb|Tandeo");
    return v;
}

} // namespace bench
