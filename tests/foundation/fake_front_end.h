// A scripted front end on its own thread: takes every hand-over, answers line
// waits from a list of lines, file requests and dialogs from their own lists,
// and the end handshake by itself. Used by the host tests and the benchmark.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_channel.h"

class FakeFrontEnd {
public:
    std::deque<std::string> lines;         // handed over one per line wait
    std::deque<const char*> files;         // null: cancel
    std::deque<HostButton> buttons;
    bool close_input_when_out_of_lines = true;

    void start()
    {
        running_ = true;
        thread_ = std::thread([this] { loop(); });
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    ~FakeFrontEnd() { stop(); }

    std::vector<std::string> outputs()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return outputs_;
    }
    // Per hand-over: whether more of the same turn followed, and the status
    // line that came with it.
    std::vector<bool> continued()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return continued_;
    }
    std::vector<std::string> status_lines()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return status_lines_;
    }
    std::vector<HostDialogRequest> dialogs()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return dialogs_;
    }
    std::string all_text()
    {
        std::string text;
        for (const std::string& o : outputs())
            text += host_output_text(o);
        return text;
    }

    // One turn of the front end's work: what its thread does after each wait,
    // and what a game run on the front end's own thread has it do.
    void step()
    {
        HostOutput out;
        if (host_take_output(out)) {
            std::lock_guard<std::mutex> guard(lock_);
            outputs_.push_back(out.text);
            continued_.push_back(out.continues);
            status_lines_.push_back(out.status_line);
        }
        if (host_file_request_pending(nullptr)) {
            const char* answer = files.empty() ? nullptr : files.front();
            if (!files.empty())
                files.pop_front();
            host_answer_file(answer);
        }
        HostDialogRequest request;
        if (host_dialog_request_pending(&request)) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                dialogs_.push_back(request);
            }
            HostButton b = buttons.empty() ? HOST_BUTTON_NONE : buttons.front();
            if (!buttons.empty())
                buttons.pop_front();
            host_answer_dialog(b);
        }
        HostWant want = host_line_wanted();
        if (want == HOST_WANT_END) {
            host_hand_over_line("");
        } else if (want != HOST_WANT_NOTHING) {
            if (!lines.empty()) {
                host_hand_over_line(lines.front().c_str());
                lines.pop_front();
            } else if (close_input_when_out_of_lines) {
                host_close_input();
            }
        }
    }

private:
    void loop()
    {
        while (running_) {
            host_wait_for_front_end_work(20);
            step();
        }
    }

    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> outputs_;
    std::vector<bool> continued_;
    std::vector<std::string> status_lines_;
    std::vector<HostDialogRequest> dialogs_;
};
