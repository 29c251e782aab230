;;; check_eglot.el --- Emacs' eglot drives kobril lsp with the README's configuration.
;; Run by check_eglot.sh: KOBRIL (the program, put first on PATH), WORK (a copy of the
;; fixture), README_ELISP (the README's configuration, as written there).
(require 'package)
(package-initialize)
(require 'eglot)
(require 'xref)
(require 'flymake)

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

(defun places (items)
  "Each xref item as FILE:LINE, sorted."
  (sort (mapcar (lambda (item)
                  (let ((location (xref-item-location item)))
                    (format "%s:%d" (file-name-nondirectory (xref-location-group location))
                            (xref-location-line location))))
                items)
        #'string<))

(defun at (text)
  "Point on the first TEXT of the buffer."
  (goto-char (point-min))
  (search-forward text)
  (goto-char (match-beginning 0)))

(load (getenv "README_ELISP") nil t)
(setq eglot-connect-timeout 30 eglot-sync-connect 30)
(find-file (expand-file-name "main.sc" (getenv "WORK")))
(check (eq major-mode 'kobril-mode) "the README's mode is set on a script" major-mode)
(call-interactively #'eglot)
(check (wait-for (lambda () (eglot-current-server)) 30) "eglot starts the server")

(at "Helper()")
(let ((id (xref-backend-identifier-at-point 'eglot)))
  (check (equal (places (xref-backend-definitions 'eglot id)) '("lib.sc:1"))
         "definition of Helper() is its PROC line"
         (places (xref-backend-definitions 'eglot id)))
  (check (equal (places (xref-backend-references 'eglot id))
                '("lib.sc:1" "main.sc:4" "menu.sc:2"))
         "references of Helper()" (places (xref-backend-references 'eglot id))))

(defun diagnostic-texts ()
  (sort (mapcar (lambda (d) (format "%d:%s" (line-number-at-pos (flymake-diagnostic-beg d))
                                    (flymake-diagnostic-text d)))
                (flymake-diagnostics))
        #'string<))
(check (wait-for (lambda () (>= (length (flymake-diagnostics)) 2)) 30)
       "diagnostics arrive" (diagnostic-texts))
(let ((texts (diagnostic-texts)))
  (check (member "8:kobril: no script file for gone" texts) "an unresolved script warned" texts)
  (check (member "9:kobril: problems with play expression" texts) "a problem statement" texts))

(let ((server (eglot-current-server)))
  (eglot-shutdown server))
(kill-emacs (if (= check-failures 0) 0 1))
