// The window's own pages that offer to try again (Send again, Try again),
// each made with the notes given, for the tests that a retry's note and a
// link's move no button: the page model's and the laid-out page's.
#pragma once

#include "WindowPages.h"

#include <vector>

struct RetryPage {
    const char* name;
    WindowPage (*page)(const PageNotes& notes);
};

inline const std::vector<RetryPage>& retryPages()
{
    static const TakeOnPage take{"http://127.0.0.1:8123/result.php", "Ode to Joy", 80};
    static const LessonNotFetched lesson{"Study in A Minor", "its score",
                                         "the lesson site does not have this lesson's score (it answered 404)",
                                         "http://127.0.0.1:8123/media/Study%20in%20A%20Minor.xml"};
    static const std::vector<RetryPage> pages = {
        {"the take not sent",
         [](const PageNotes& n) {
             return takeNotSentPage(take, "the connection was refused (the site is not running there)",
                                    "Could not connect", n);
         }},
        {"the take not gone out", [](const PageNotes& n) { return takeNotGoneOutPage(take, "it was not posted within 20 s", n); }},
        {"the take that may have arrived",
         [](const PageNotes& n) {
             return takeMayHaveArrivedPage(take, "the connection was closed before the site answered", "", n);
         }},
        {"the take refused", [](const PageNotes& n) { return takeRefusedPage(take, 503, n); }},
        {"a page not loaded",
         [](const PageNotes& n) {
             return pageNotLoadedPage("http://127.0.0.1:8123/vlone/",
                                      "the connection was refused (the site is not running there)", "", true, n);
         }},
        {"a lesson not fetched", [](const PageNotes& n) { return lessonNotFetchedPage(lesson, n); }},
    };
    return pages;
}
