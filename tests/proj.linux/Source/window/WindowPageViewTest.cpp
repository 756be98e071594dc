// The window's own pages as GTK lays them out on a real (virtual) display:
// run by run-under-xvfb.sh.
#include "WindowPageView.h"

#include "RetryPages.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

class WindowPageViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { toolkit = gtk_init_check(nullptr, nullptr); }

    void SetUp() override
    {
        ASSERT_TRUE(toolkit) << "GTK could not open the display " << (getenv("DISPLAY") ? getenv("DISPLAY") : "(none)");
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 1003, 777);
        view = std::make_unique<WindowPageView>();
        gtk_container_add(GTK_CONTAINER(window), view->widget());
        gtk_widget_show(window);
    }
    void TearDown() override
    {
        if (window)
            gtk_widget_destroy(window);
        view.reset();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // Where each button of the page shown stands in the window, once GTK
    // has laid the page out (an empty list when it has not within 20 s).
    std::vector<GdkRectangle> buttonPlaces()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::vector<GdkRectangle> places;
            for (const std::string& label : view->buttonLabels()) {
                GtkWidget* button = view->buttonLabelled(label);
                GdkRectangle place{};
                if (!button || !gtk_widget_get_mapped(button) || gtk_widget_get_allocated_width(button) <= 1 ||
                    !gtk_widget_translate_coordinates(button, window, 0, 0, &place.x, &place.y))
                    break;
                place.width = gtk_widget_get_allocated_width(button);
                place.height = gtk_widget_get_allocated_height(button);
                places.push_back(place);
            }
            if (!places.empty() && places.size() == view->buttonLabels().size())
                return places;
            g_usleep(10000);
        }
        return {};
    }

    static inline bool toolkit = false;
    GtkWidget* window = nullptr;
    std::unique_ptr<WindowPageView> view;
};

// A failure page shown again with a retry's note (and a link's) keeps its
// buttons where they were: Try again stays under the pointer that pressed
// it. Every page with a retry button.
TEST_F(WindowPageViewTest, ARetrysNoteMovesNoButton)
{
    for (const RetryPage& c : retryPages()) {
        view->show(c.page({}));
        const std::vector<GdkRectangle> before = buttonPlaces();
        ASSERT_EQ(before.size(), 2u) << c.name << ": the page was not laid out";
        view->setButtonLabel(PageAction::Retry, "Trying again\xE2\x80\xA6");
        view->show(c.page({"14:02:31", 56}));
        ASSERT_NE(view->shownText().find("Tried again at 14:02:31"), std::string::npos) << view->shownText();
        const std::vector<GdkRectangle> after = buttonPlaces();
        ASSERT_EQ(after.size(), 2u) << c.name << ": the page with the note was not laid out";
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].x, before[i].x) << c.name << ", button " << i;
            EXPECT_EQ(after[i].y, before[i].y) << c.name << ", button " << i;
            EXPECT_EQ(after[i].width, before[i].width) << c.name << ", button " << i;
        }
    }
}

} // namespace
