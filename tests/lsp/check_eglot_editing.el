;;; check_eglot_editing.el --- eglot renames and applies a quick fix through kobril lsp.
;; Run by check_eglot.sh with the README's configuration: KOBRIL first on PATH, WORK a copy of
;; the fixture, README_ELISP the configuration as the README writes it.
(require 'package)
(package-initialize)
(require 'eglot)

(defvar check-failures 0)
(defun check (ok what &optional got)
  (if ok
      (message "ok: %s" what)
    (setq check-failures (1+ check-failures))
    (message "FAIL: %s: %S" what got)))

(defun wait-for (predicate seconds)
  "Let the server's messages in until PREDICATE holds or SECONDS pass."
  (let ((until (+ (float-time) seconds)))
    (while (and (not (funcall predicate)) (< (float-time) until))
      (accept-process-output nil 0.05))
    (funcall predicate)))

(defun text-of (file)
  (with-current-buffer (find-file-noselect (expand-file-name file (getenv "WORK")))
    (buffer-substring-no-properties (point-min) (point-max))))

(load (getenv "README_ELISP") nil t)
(setq eglot-connect-timeout 30 eglot-sync-connect 30)
;; The edit reaches files not yet visited: eglot asks first, and here the answer is yes.
(fset 'y-or-n-p (lambda (&rest _) t))
(find-file (expand-file-name "main.sc" (getenv "WORK")))
(call-interactively #'eglot)
(check (wait-for (lambda () (eglot-current-server)) 30) "eglot starts the server")

(goto-char (point-min))
(search-forward "Helper()")
(goto-char (match-beginning 0))
(eglot-rename "SetUp")
(check (string-match-p "^  SetUp()$" (text-of "main.sc")) "the call renamed in main.sc"
       (text-of "main.sc"))
(check (string-match-p "^PROC SetUp()$" (text-of "lib.sc")) "the definition renamed in lib.sc"
       (text-of "lib.sc"))
(check (string-match-p "^SetUp()$" (text-of "menu.sc")) "the call renamed in menu.sc"
       (text-of "menu.sc"))

(with-current-buffer (find-file-noselect (expand-file-name "lib.sc" (getenv "WORK")))
  (eglot-ensure)
  (run-hooks 'post-command-hook)
  (wait-for (lambda () (eglot-current-server)) 30)
  (goto-char (point-min))
  (search-forward "Nowhere")
  (let* ((actions (eglot-code-actions (line-beginning-position) (line-end-position) "quickfix"))
         (define (seq-find (lambda (a) (string-match-p "Define PROC Nowhere()" (plist-get a :title)))
                           actions)))
    (check define "a quick fix defines the missing procedure" actions)
    (when define
      (eglot--apply-workspace-edit (plist-get define :edit))
      (check (string-match-p "PROC Nowhere()\nENDPROC\n\\'" (text-of "lib.sc"))
             "PROC Nowhere() / ENDPROC at the end of lib.sc" (text-of "lib.sc")))))

(eglot-shutdown (eglot-current-server))
(kill-emacs (if (= check-failures 0) 0 1))
